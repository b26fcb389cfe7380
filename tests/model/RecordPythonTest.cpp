// python3-avro reads every object record we write, with the schema stored in
// the file, and finds no byte left over.
#include "model/ContourLinesRecord.h"
#include "model/HolmvarenContourLines.h"
#include "model/HolmvarenDOF.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/MeshCloudRecord.h"
#include "model/OrthophotoRecord.h"

#include "RecordTestSupport.h"
#include "tests/common/TestHelpers.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace {

using namespace korvenda::test;

const QString kReadRecord = pythonContainerReader(R"(
datum = avro.io.DatumReader(schema).read(decoder)['object']
print(datum['name'])
print(len(payload) - 4 - stream.tell())
)");

struct RecordCase
{
    const char *label;
    std::function<QString()> schema;
    std::function<void(HolmvarenAvro::CachingEncoder &)> write;
};

const RecordCase kRecordCases[] = {
    {"Regular2dMesh", [] { return recordFileSchema(meshTypes(), "Regular2dMesh"); },
     [](HolmvarenAvro::CachingEncoder &e) {
         HolmvarenMeshCloud dsm;
         for (int i = 0; i < 4; ++i) {
             PointXYZRGBL p;
             p.x = float(i % 2);
             p.y = float(i / 2);
             dsm.addPoint(p, false);
         }
         dsm.resetHistory();
         dsm.triangles() = {{0, 1, 2}, {1, 3, 2}};
         dsm.rebuildGrid();
         dsm.name = "Regular2dMesh";
         HolmvarenAvro::encodeMeshCloud(e, dsm);
     }},
    {"ContourLine", [] { return recordFileSchema(contourLineTypes(), "ContourLine"); },
     [](HolmvarenAvro::CachingEncoder &e) {
         HolmvarenContourLines::LineMap levels;
         levels[-2] = {{{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}}, {}};
         levels[5] = {};
         HolmvarenContourLines lines(levels, 0.5, Eigen::Vector3d(1.0, 2.0, 3.0));
         lines.name = "ContourLine";
         HolmvarenAvro::encodeContourLines(e, lines);
     }},
    {"Orthophoto", [] { return recordFileSchema(orthophotoWithImageSetTypes(), "Orthophoto"); },
     [](HolmvarenAvro::CachingEncoder &e) {
         HolmvarenDOF dof;
         QImage image(8, 8, QImage::Format_ARGB32);
         image.fill(qRgba(10, 20, 30, 100));
         auto data = std::make_shared<HolmvarenDOF::Data>();
         data->imageSet = std::make_shared<HolmvarenImageSet>();
         data->imageSet->setDirectory(QDir(QStringLiteral("images")));
         data->dsmMatrix = Eigen::MatrixXd::Constant(2, 3, 1.5);
         data->gains = {{(std::uint64_t(1) << 63) | 2, 0.5}, {4, 2.0}};
         dof.subimages().emplace_back(image, QPoint(3, 4), nullptr, &dof);
         dof.subimages().emplace_back(image, QPoint(11, 4), data, &dof);
         dof.subimages().emplace_back(image, QPoint(3, 12), std::make_shared<HolmvarenDOF::Data>(), &dof);
         dof.name = "Orthophoto";
         HolmvarenAvro::encodeOrthophoto(e, dof);
     }},
};

class RecordPython : public testing::TestWithParam<RecordCase>
{
};

TEST_P(RecordPython, ReadsTheWholeRecord)
{
    KORVENDA_PYTHON_OR_SKIP(python, "avro");
    TempDir dir;
    writeRecordFile(dir.filePath("record.bin"), compiled(GetParam().schema()), GetParam().write);
    QByteArray output, error;
    ASSERT_EQ(runTool(python, {"-c", kReadRecord, dir.filePath("record.bin")}, &output, &error), 0)
        << error.toStdString();
    EXPECT_EQ(output.trimmed().split('\n'), (QList<QByteArray>{GetParam().label, "0"}));
}

INSTANTIATE_TEST_SUITE_P(Records, RecordPython, testing::ValuesIn(kRecordCases),
                         [](const testing::TestParamInfo<RecordCase> &info) { return std::string(info.param.label); });

} // namespace
