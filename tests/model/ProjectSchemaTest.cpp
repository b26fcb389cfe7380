#include "model/ProjectSchema.h"

#include "tests/common/TestHelpers.h"

#include <map>
#include <string>

#include <QCryptographicHash>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

avro::ValidSchema compileResource(const QString &path)
{
    return avro::compileJsonSchemaFromString(korvenda::test::readFile(path).toStdString());
}

std::string md5Hex(const std::string &text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5).toHex().toStdString();
}

// Collects every named type below node, by name, at its definition.
void collectNamed(const avro::Node &node, std::map<std::string, const avro::Node *> &named)
{
    const bool isNamed = node.type() == avro::AVRO_RECORD || node.type() == avro::AVRO_ENUM ||
                         node.type() == avro::AVRO_FIXED;
    if (isNamed && !named.emplace(node.name(), &node).second)
        return;
    for (size_t i = 0; i < node.leafCount(); ++i)
        collectNamed(node.leafAt(i), named);
}

// Returns an empty string when both definitions agree, else where they differ.
std::string definitionDifference(const avro::Node &a, const avro::Node &b, bool top = true)
{
    if (a.type() != b.type() || a.name() != b.name())
        return "type " + a.name() + " / " + b.name();
    const bool isNamed = !a.name().empty();
    if (isNamed && !top)
        return std::string(); // compared at its own definition
    if (a.leafCount() != b.leafCount() || a.nameCount() != b.nameCount() || a.fixedSize() != b.fixedSize())
        return "shape of " + a.name();
    for (size_t i = 0; i < a.nameCount(); ++i) {
        if (a.nameAt(i) != b.nameAt(i))
            return "name " + a.nameAt(i) + " in " + a.name();
        if (a.type() == avro::AVRO_RECORD && a.fieldDefault(i) != b.fieldDefault(i))
            return "default of " + a.nameAt(i) + " in " + a.name();
    }
    for (size_t i = 0; i < a.leafCount(); ++i) {
        const std::string difference = definitionDifference(a.leafAt(i), b.leafAt(i), false);
        if (!difference.empty())
            return difference + " in " + a.name();
    }
    return std::string();
}

struct PinnedSchema
{
    const char *resource;
    size_t compactLength;
    const char *compactMd5;
};

// The compact texts that files store as their writer schema. A change to
// any of them changes the file format: update a pin only on purpose.
const PinnedSchema kPinnedSchemas[] = {
    {":/avro/project.json", 27982, "1ec95d441157dbea9e838fcd3a4d43af"},
    {":/avro/volume.json", 2329, "4ecd0c2394ae68c067911dfffddc2035"},
    {":/avro/camera_parameters.json", 2704, "34fc69c8bb4ee47aa463b4aefc7b3a96"},
    {":/avro/camera_path.json", 1073, "72d07afe9b45cee1d47828aeaf5aa446"},
};

} // namespace

TEST(ProjectSchemaTest, CompactTextsArePinned)
{
    for (const PinnedSchema &pinned : kPinnedSchemas) {
        const std::string compact = compileResource(QString::fromLatin1(pinned.resource)).toJson(false);
        EXPECT_EQ(compact.size(), pinned.compactLength) << pinned.resource;
        EXPECT_EQ(md5Hex(compact), pinned.compactMd5) << pinned.resource << "\n" << compact;
    }
}

TEST(ProjectSchemaTest, ProjectRecordDeclaresTheTypesInOrderWithTheDefaults)
{
    const avro::ValidSchema schema = loadProjectSchema();
    const avro::Node &project = schema.root();
    ASSERT_EQ(project.name(), "Project");

    const QStringList fields{"_types", "name", "user_coord_ref_sys_ids", "image_set", "point_clouds",
                             "regular_2d_meshes", "full_3d_meshes", "orthophotos", "profiles", "contour_lines",
                             "volumes", "geometry_data", "camera_paths", "xrays", "proj_coord_ref_sys",
                             "external_view_groups", "trajectories"};
    ASSERT_EQ(project.nameCount(), size_t(fields.size()));
    for (size_t i = 0; i < project.nameCount(); ++i) {
        EXPECT_EQ(project.nameAt(i), fields[int(i)].toStdString());
        const std::string expected = i == 14 ? "null" : i >= 13 ? "[]" : "";
        EXPECT_EQ(project.fieldDefault(i), expected) << project.nameAt(i);
    }

    const QStringList types{
        "Matrix3d", "Matrix4d", "MatrixXd", "MatrixXf", "Vector2d", "Vector3d", "Vector2f", "Vector3f", "AngleAxisd",
        "Tuple2i", "Tuple2l", "Tuple2is", "Tuple3i", "PointD", "PointI", "ColorRGB", "ColorRGBA", "Size", "DateTime",
        "Image", "ImageTwoComponent", "MeshTextureUV", "MeshTexture", "UserCoordRefSystemIds", "BundleView",
        "BundleViewMap", "BundleCameraShutterType", "BundleCamera", "BundleCameraIntrinsicParameters",
        "BundleCameraIntrinsicParametersMap", "BundlePoseMotion", "BundlePose", "BundlePoseMap", "BundlePosePrior",
        "BundlePosePriorMap", "BundleGroundControlPointObservation", "BundleGroundControlPointObservationMap",
        "BundleGroundControlPoint", "BundleGroundControlPointMap", "BundleGroundControlPointPrior",
        "BundleGroundControlPointPriorMap", "BundleLandmarkObservation", "BundleLandmarkObservationMap",
        "BundleLandmark", "BundleLandmarkMap", "Bundle", "BundleMetadataTagMakeModel", "BundleMetadataTagCalibrated",
        "BundleMetadataTagGeolocation", "BundleMetadataTagOrientation", "BundleMetadataTagRtkPrecision",
        "BundleMetadataTags", "BundleMetadata", "BundleMetadataMap", "ImageSet", "PointCloudPointClass",
        "PointCloudPointClassMap", "PointCloud", "MeshVertexRecords", "Regular2dMesh", "Full3dMesh",
        "OrthophotoWorldInfo", "OrthophotoDataGainsMap", "OrthophotoData", "OrthophotoSubimage", "Orthophoto",
        "ProfileAnnotation", "Profile", "ProfileTransverse", "ContourLinePoints", "ContourLinePointsMap",
        "ContourLine", "Volume", "GeometryDataLayer", "GeometryDataLayerMap", "GeometryDataLine",
        "GeometryDataCircle", "GeometryDataPoint", "GeometryDataMeasurement", "GeometryDataArc", "GeometryData",
        "CameraPathPosition", "CameraPath", "XrayCalculationParameters", "Xray", "ProjCoordRefSystem",
        "ExternalViewEmbeddedSphericalImage", "ExternalViewEmbeddedPinholeImage", "ExternalViewGroup", "Trajectory"};
    const avro::Node &declared = project.leafAt(0);
    ASSERT_EQ(declared.type(), avro::AVRO_UNION);
    ASSERT_EQ(declared.leafCount(), size_t(types.size()) + 1);
    EXPECT_EQ(declared.leafAt(0).type(), avro::AVRO_NULL);
    for (int i = 0; i < types.size(); ++i)
        EXPECT_EQ(declared.leafAt(size_t(i) + 1).name(), types[i].toStdString());

    std::map<std::string, const avro::Node *> named;
    collectNamed(project, named);
    EXPECT_EQ(named.size(), 122u);
}

TEST(ProjectSchemaTest, EverySchemaDefinesASharedRecordAlike)
{
    const avro::ValidSchema project = loadProjectSchema();
    std::map<std::string, const avro::Node *> projectTypes;
    collectNamed(project.root(), projectTypes);
    for (const char *resource : {":/avro/volume.json", ":/avro/camera_parameters.json", ":/avro/camera_path.json"}) {
        const avro::ValidSchema schema = compileResource(QString::fromLatin1(resource));
        std::map<std::string, const avro::Node *> types;
        collectNamed(schema.root(), types);
        for (const auto &entry : types) {
            if (entry.first == schema.root().name())
                continue;
            const auto found = projectTypes.find(entry.first);
            ASSERT_NE(found, projectTypes.end()) << resource << ": " << entry.first;
            EXPECT_EQ(definitionDifference(*entry.second, *found->second), "") << resource;
        }
    }
}

// The resources are what the assembler makes of the record files.
TEST(ProjectSchemaTest, ResourcesAreAssembledFromTheRecordFiles)
{
    KORVENDA_PYTHON_OR_SKIP(python, "json");
    QByteArray output;
    QByteArray errors;
    const int status = korvenda::test::runTool(
        python, {QStringLiteral(KORVENDA_SOURCE_DIR "/tools/assemble_avro_schemas.py"), "--check"}, &output, &errors);
    EXPECT_EQ(status, 0) << errors.toStdString();
}

TEST(ProjectSchemaTest, ProjectSchemaCompilesAfreshEveryTime)
{
    const avro::ValidSchema first = loadProjectSchema();
    const avro::ValidSchema second = loadProjectSchema();
    EXPECT_EQ(first.toJson(false), second.toJson(false));
}
