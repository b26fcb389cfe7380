#include "io/dxf/DXFLoadSaveFormat.h"

#include "model/HolmvarenDOF.h"
#include "tests/common/TestHelpers.h"

#include <QFile>
#include <QImage>

using namespace korvenda::test;

namespace {

using Subimage = HolmvarenDOF::Subimage;

std::shared_ptr<HolmvarenDOF> twoTiles()
{
    QImage left(4, 3, QImage::Format_ARGB32);
    left.fill(Qt::red);
    QImage right(4, 3, QImage::Format_ARGB32);
    right.fill(Qt::blue);
    std::vector<Subimage> tiles;
    tiles.emplace_back(left, QPoint(0, 0), nullptr, nullptr);
    tiles.emplace_back(right, QPoint(4, 0), nullptr, nullptr);
    OrthophotoWorldInfo info;
    info.scale = {0.5, -0.5};
    info.position = {1000, 2000};
    return std::make_shared<HolmvarenDOF>(std::move(tiles), info, "ortho");
}

} // namespace

TEST(DxfOrthophotoSave, ImagesAndTilePngs)
{
    TempDir dir;
    const auto dof = twoTiles();
    LoadSaveOptions options;
    options.fileName = dir.filePath("ortho.dxf");
    ASSERT_EQ(DXFLoadSaveFormat<HolmvarenDOF>().save(options, *dof).code, 1);
    const QString text = QString::fromUtf8(readFile(options.fileName));
    EXPECT_EQ(text.count("\nIMAGE\n"), 2);
    EXPECT_EQ(text.count("\nIMAGEDEF\n"), 2);
    EXPECT_TRUE(text.contains("\n1\n./ortho_img2.png\n"));
    const QImage second(dir.filePath("ortho_img2.png"));
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(second.size(), QSize(4, 3));
    // Tiles are stored compressed: blue within a step or two.
    EXPECT_GE(qBlue(second.pixel(1, 1)), 250);
    EXPECT_LE(qRed(second.pixel(1, 1)), 5);

    const QString python = pythonWithModules({"ezdxf"});
    if (python.isEmpty())
        GTEST_SKIP() << "python3 module missing: ezdxf";
    const QString script = R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
images = doc.modelspace().query("IMAGE")
p = images[1].dxf.insert
print(len(doc.audit().errors), len(images), "%.3f %.3f" % (p.x, p.y), images[1].image_def.dxf.filename)
)";
    QByteArray output, errors;
    ASSERT_EQ(runTool(python, {"-c", script, options.fileName}, &output, &errors), 0) << errors.toStdString();
    const QPointF corner = dof->subimages()[1].pixelToWorld(QPointF(0, 3));
    EXPECT_EQ(QString::fromUtf8(output).trimmed(),
              QString("0 2 %1 %2 ./ortho_img2.png").arg(corner.x(), 0, 'f', 3).arg(corner.y(), 0, 'f', 3));
}

TEST(DxfOrthophotoSave, NoTilesAndUnwritableTarget)
{
    TempDir dir;
    LoadSaveOptions options;
    options.fileName = dir.filePath("empty.dxf");
    ASSERT_EQ(DXFLoadSaveFormat<HolmvarenDOF>().save(options, HolmvarenDOF()).code, 1);
    EXPECT_TRUE(readFile(options.fileName).endsWith("\nEOF"));
    options.fileName = dir.filePath("no/such/o.dxf");
    EXPECT_EQ(DXFLoadSaveFormat<HolmvarenDOF>().save(options, *twoTiles()).code & 4, 4);
    std::shared_ptr<HolmvarenDOF> target;
    EXPECT_THROW(DXFLoadSaveFormat<HolmvarenDOF>().load(options, target), std::runtime_error);
}
