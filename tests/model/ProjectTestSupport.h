#pragma once

#include "camera/Bundle.h"
#include "crs/HolmvarenCRS.h"
#include "io/avro/Stream.h"
#include "io/base/CachingEncoder.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/HolmvarenProject.h"
#include "model/HolmvarenTransverseProfile.h"
#include "model/cad/HolmvarenGeometryData.h"
#include "tests/model/CloudTestSupport.h"

#include <QColor>
#include <QDir>
#include <QImage>

namespace korvenda::test {

inline QImage filledImage(int side, const QColor &colour)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

inline HolmvarenMesh::Ptr smallMesh(const QString &name)
{
    auto mesh = std::make_shared<HolmvarenMesh>();
    mesh->name = name;
    for (int i = 0; i < 3; ++i)
        mesh->addPoint(korvenda::test::makePoint(float(i), float(i % 2), 0.5f), false);
    mesh->triangles().push_back({0, 1, 2});
    mesh->resetHistory();
    return mesh;
}

inline HolmvarenPointCloud::Ptr smallCloud(const QString &name, int points)
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    cloud->name = name;
    korvenda::test::fillLine(*cloud, points);
    return cloud;
}

// A project holding one object of every kind, its images in imageFolder.
inline HolmvarenProject::Ptr richProject(const QString &imageFolder, const HolmvarenCRS &crs)
{
    HolmvarenProject::Ptr project = HolmvarenProject::create();
    project->setCoordinateSystem(crs);

    HolmvarenImageSet &images = *project->imageSet();
    images.setDirectory(QDir(imageFolder));
    for (Bundle::Id id : {0, 1}) {
        Bundle::View view;
        view.image_path = QStringLiteral("IMG_%1.JPG").arg(id);
        view.id_view = id;
        images.bundle()->views[id] = view;
    }
    images.syncMetadata();
    BundleMetadataTags tags;
    tags.camera = {QStringLiteral("DJI"), QStringLiteral("FC6310")};
    tags.focal_length = 8.8;
    images.imageMetadata(1)->info() = tags;

    const HolmvarenPointCloud::Ptr first = smallCloud(QStringLiteral("first cloud"), 4);
    const HolmvarenPointCloud::Ptr second = smallCloud(QStringLiteral("second cloud"), 6);
    project->attachPointCloud(first, true);
    project->attachPointCloud(second, true);

    auto dsm = std::make_shared<HolmvarenMeshCloud>();
    dsm->name = QStringLiteral("dsm");
    dsm->setGridCellSize(0.5f);
    project->attachMesh(dsm, true);
    project->attachMesh(smallMesh(QStringLiteral("mesh A")), true);
    project->attachMesh(smallMesh(QStringLiteral("mesh C")), true);

    // Calculation data with an image set of its own, in the same folder.
    auto calculation = std::make_shared<HolmvarenDOF::Data>();
    calculation->imageSet = std::make_shared<HolmvarenImageSet>();
    calculation->imageSet->setDirectory(QDir(imageFolder));
    calculation->imageSet->bundle()->views[0] = images.bundle()->views[0];
    calculation->imageSet->syncMetadata();
    calculation->origin = Eigen::Vector3d(10, 20, 30);
    calculation->dsmMatrix = Eigen::MatrixXd::Constant(2, 2, 7.5);
    calculation->gains = {{0, 1.25}};
    std::vector<HolmvarenDOF::Subimage> tiles;
    tiles.emplace_back(filledImage(8, QColor(10, 200, 30, 255)), QPoint(0, 0), calculation, nullptr);
    tiles.emplace_back(filledImage(8, QColor(10, 20, 30, 255)), QPoint(8, 0), calculation, nullptr);
    tiles.emplace_back(filledImage(8, QColor(10, 20, 200, 255)), QPoint(0, 8), nullptr, nullptr);
    auto dof = std::make_shared<HolmvarenDOF>(std::move(tiles), OrthophotoWorldInfo(), QStringLiteral("ortho"));
    project->attachDof(dof, true);

    auto profile = std::make_shared<HolmvarenTransverseProfile>();
    profile->name = QStringLiteral("Profile 1");
    profile->definitionLine = {QPointF(0, 0), QPointF(10, 5)};
    profile->points2d = {QPointF(1, 2)};
    project->attachProfile(profile, true);

    auto volume = std::make_shared<HolmvarenVolume>();
    volume->name = QStringLiteral("Volume 1");
    volume->fill = 12.5;
    volume->selectionPolygon = {QPointF(0, 0), QPointF(1, 0), QPointF(1, 1)};
    project->attachVolume(volume);

    HolmvarenContourLines::LineMap levels;
    levels[3] = {{Eigen::Vector3f(0, 0, 3), Eigen::Vector3f(1, 0, 3)}};
    project->attachContourLines(
        std::make_shared<HolmvarenContourLines>(levels, 1.0, Eigen::Vector3d(100, 200, 0)), true);

    HolmvarenGeometryData &cad = *project->geometryData();
    HolmvarenGeometryData::Layer layer(QStringLiteral("Roads"));
    const int layerId = cad.addLayer(layer, true);
    HolmvarenGeometryData::Line line(cad);
    line.layer_id = layerId;
    line.vertices = {HolmvarenGeometryData::Vertex(QVector3D(1, 2, 3)),
                     HolmvarenGeometryData::Vertex(QVector3D(4, 5, 6))};
    cad.addLine(line, Eigen::Vector3d::Zero());

    auto path = std::make_shared<CameraPath>();
    path->setDescription(QStringLiteral("flight"));
    path->positionsRef().push_back(CameraPathPosition());
    project->addCameraPath(path);

    auto xray = std::make_shared<HolmvarenXray>();
    xray->setPointCloud(second.get());
    project->attachXray(xray);

    auto image = std::make_unique<HolmvarenExternalView::EmbeddedSphericalImage>();
    image->format = "jpg";
    image->data = QByteArray("\xff\xd8\xff\xd9", 4);
    auto group = std::make_shared<HolmvarenExternalViewGroup>(QStringLiteral("panoramas"));
    group->addExternalViews({std::make_shared<HolmvarenExternalView>(QStringLiteral("pano 1"), Eigen::Vector3d(1, 2, 3),
                                                                     Eigen::Matrix3d::Identity(), std::move(image))});
    project->attachExternalViewGroup(group);

    auto trajectory = std::make_shared<HolmvarenTrajectory>();
    trajectory->name = QStringLiteral("track");
    trajectory->addPoints({{1.0, 10, 20, 30}, {2.0, 11, 21, 31}});
    project->attachTrajectory(trajectory);
    return project;
}

// The record bytes encodeAvro writes for project.
inline QByteArray recordBytes(const HolmvarenProject &project)
{
    avro::MemoryOutputStream memory;
    auto encoder = HolmvarenAvro::makeCachingEncoder(avro::binaryEncoder());
    encoder->init(memory);
    HolmvarenProject::encodeAvro(*encoder, project);
    encoder->flush();
    const std::vector<uint8_t> bytes = memory.bytes();
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), int(bytes.size()));
}

} // namespace korvenda::test
