#include "io/formats/E57LoadSaveFormat.h"

#include "io/e57/CompressedVector.h"
#include "io/e57/ImageFile.h"
#include "io/formats/E57Shared.h"
#include "io/formats/FileCoordinates.h"
#include "io/formats/FormatIdentity.h"
#include "io/formats/FormatProgress.h"
#include "io/formats/LoadSaveMessages.h"
#include "io/formats/TemporaryTarget.h"
#include "model/HolmvarenPointCloud.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cstdio>

namespace {

const char *const kNormalsUri = "http://www.libe57.org/E57_NOR_surface_normals.txt";

std::string newGuid()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toLower().toStdString();
}

e57::IntegerNode wideInteger(const e57::ImageFile &file, int64_t value)
{
    return e57::IntegerNode(file, value, e57::IntegerMin, e57::IntegerMax);
}

void writeCloud(const E57LoadSaveFormat &format, const LoadSaveOptions &options, const HolmvarenPointCloud &cloud,
                e57::ImageFile &file)
{
    const FileCoordinates coordinates(options);
    FormatProgress progress(options, cloud.size());
    const bool normals = format.normals && cloud.hasNormals();
    e57::StructureNode root = file.root();
    root.set("formatName", e57::StringNode(file, "ASTM E57 3D Imaging Data File"));
    root.set("guid", e57::StringNode(file, newGuid()));
    root.set("versionMajor", wideInteger(file, 1));
    root.set("versionMinor", wideInteger(file, 0));
    e57::VectorNode data3D(file, true);
    root.set("data3D", data3D);
    e57::StructureNode scan(file);
    data3D.append(scan);

    Eigen::Vector3d lo = Eigen::Vector3d::Zero(), hi = Eigen::Vector3d::Zero();
    if (cloud.size() > 0)
        cloud.boundingBox(lo, hi);
    const Origin origin = cloud.origin();
    const Eigen::Vector3d o(origin.x, origin.y, origin.z);
    const Eigen::Vector3d fileLo = coordinates.toFile(lo.x() + o.x(), lo.y() + o.y(), lo.z() + o.z());
    const Eigen::Vector3d fileHi = coordinates.toFile(hi.x() + o.x(), hi.y() + o.y(), hi.z() + o.z());

    scan.set("guid", e57::StringNode(file, newGuid()));
    scan.set("name", e57::StringNode(file, QFileInfo(options.fileName).completeBaseName().toStdString()));
    scan.set("description", e57::StringNode(file, "Created with Korvenda"));
    scan.set("sensorSoftwareVersion",
             e57::StringNode(file, std::string("Korvenda v") + formats::ProgramVersion));
    e57::StructureNode bounds(file);
    static const char *const boundNames[3][2] = {
        {"xMinimum", "xMaximum"}, {"yMinimum", "yMaximum"}, {"zMinimum", "zMaximum"}};
    for (int a = 0; a < 3; ++a) {
        bounds.set(boundNames[a][0], e57::FloatNode(file, fileLo[a]));
        bounds.set(boundNames[a][1], e57::FloatNode(file, fileHi[a]));
    }
    scan.set("cartesianBounds", bounds);

    e57::StructureNode proto(file);
    static const char *const axes[] = {"cartesianX", "cartesianY", "cartesianZ"};
    for (int a = 0; a < 3; ++a)
        proto.set(axes[a], e57::FloatNode(file, fileLo[a], e57::PrecisionDouble, fileLo[a], fileHi[a]));
    static const char *const colourNames[] = {"colorRed", "colorGreen", "colorBlue"};
    if (format.colors)
        for (const char *name : colourNames)
            proto.set(name, e57::IntegerNode(file, 0, 0, 255));
    static const char *const normalNames[] = {"nor:normalX", "nor:normalY", "nor:normalZ"};
    if (normals) {
        std::string uri;
        if (!file.extensionsLookupPrefix("nor", uri))
            file.extensionsAdd("nor", kNormalsUri);
        for (const char *name : normalNames)
            proto.set(name, e57::FloatNode(file, 0.0, e57::PrecisionSingle, -1.0, 1.0));
    }
    const bool intensities = cloud.hasIntensities();
    const bool returns = cloud.hasReturns();
    if (intensities) {
        const auto &v = cloud.intensities();
        const int64_t maxIntensity = v.empty() ? 0 : *std::max_element(v.begin(), v.end());
        e57::StructureNode limits(file);
        limits.set("intensityMinimum", wideInteger(file, 0));
        limits.set("intensityMaximum", wideInteger(file, maxIntensity));
        scan.set("intensityLimits", limits);
        proto.set("intensity", e57::IntegerNode(file, 0, 0, maxIntensity));
    }
    if (returns) {
        int64_t maxCount = 0;
        for (const std::uint8_t r : cloud.returns())
            maxCount = std::max<int64_t>(maxCount, r & 15);
        e57::StructureNode indexBounds(file);
        indexBounds.set("returnMinimum", wideInteger(file, 0));
        indexBounds.set("returnMaximum", wideInteger(file, maxCount));
        scan.set("indexBounds", indexBounds);
        proto.set("returnIndex", e57::IntegerNode(file, 0, 0, maxCount));
        proto.set("returnCount", e57::IntegerNode(file, 0, 0, maxCount));
    }
    e57::CompressedVectorNode points(file, proto, e57::VectorNode(file, true));
    scan.set("points", points);

    double xyz[3] = {};
    std::uint8_t rgb[3] = {};
    std::uint16_t intensity = 0;
    std::uint8_t returnIndex = 0, returnCount = 0;
    float nrm[3] = {};
    std::vector<e57::SourceDestBuffer> buffers;
    for (int a = 0; a < 3; ++a)
        buffers.emplace_back(file, axes[a], &xyz[a], 1, false, false);
    if (format.colors)
        for (int c = 0; c < 3; ++c)
            buffers.emplace_back(file, colourNames[c], &rgb[c], 1, true, false);
    if (intensities)
        buffers.emplace_back(file, "intensity", &intensity, 1, true, false);
    if (returns) {
        buffers.emplace_back(file, "returnIndex", &returnIndex, 1, true, false);
        buffers.emplace_back(file, "returnCount", &returnCount, 1, true, false);
    }
    if (normals)
        for (int a = 0; a < 3; ++a)
            buffers.emplace_back(file, normalNames[a], &nrm[a], 1, true, true);
    e57::CompressedVectorWriter writer = points.writer(buffers);
    for (std::size_t i = 0; i < cloud.size(); ++i) {
        progress.unit();
        const PointXYZRGBL &p = cloud.point(i);
        const Eigen::Vector3d pos = coordinates.toFile(origin, p);
        // The bounds were taken from the same floats; rounding cannot leave them.
        for (int a = 0; a < 3; ++a)
            xyz[a] = std::clamp(pos[a], fileLo[a], fileHi[a]);
        rgb[0] = p.red;
        rgb[1] = p.green;
        rgb[2] = p.blue;
        if (intensities)
            intensity = cloud.intensities()[i];
        if (returns) {
            returnIndex = cloud.returns()[i] >> 4;
            returnCount = cloud.returns()[i] & 15;
        }
        if (normals) {
            const Eigen::Vector3f n =
                renormalisedNormal(coordinates.toFile(double(p.normalX), double(p.normalY), double(p.normalZ)));
            for (int a = 0; a < 3; ++a)
                nrm[a] = std::clamp(n[a], -1.0f, 1.0f);
        }
        writer.write(1);
    }
    writer.close();
}

} // namespace

LoadSaveResult E57LoadSaveFormat::save(LoadSaveOptions &options, const HolmvarenPointCloud &cloud) const
{
    TemporaryTarget target(options.fileName);
    if (target.path().isEmpty())
        return loadSaveError("save_point_cloud_error", QStringLiteral("E57"), "path_characters_error");
    try {
        e57::ImageFile file(QFile::encodeName(target.path()).toStdString(), "w", e57::ChecksumPolicyAll);
        writeCloud(*this, options, cloud, file);
        file.close();
    } catch (const e57::E57Exception &e) {
        return e57ErrorResult("save_point_cloud_error", e.errorCode());
    }
    if (!target.commit(options.fileName))
        return loadSaveError("save_point_cloud_error", QStringLiteral("E57"), "write_error");
    return {};
}
