// The older project file ".Kvproject": saveFlatBuffers and loadFlatBuffers.
#include "model/HolmvarenProject.h"

#include "camera/CompressedRgbaImageContainer.h"
#include "core/FileBytes.h"
#include "crs/LegacyCoordinateSystemRecord.h"
#include "crs/ProjectCrs.h"
#include "io/base/LegacyBufferBuilder.h"
#include "io/base/LegacyBufferTable.h"
#include "io/base/LegacyBufferVerifier.h"
#include "model/CameraPathLegacy.h"
#include "model/ContourLinesTable.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/ImageSetTable.h"
#include "model/LegacyTableStructs.h"
#include "model/MeshCloudTable.h"
#include "model/MeshTable.h"
#include "model/OrthophotoTable.h"
#include "model/PointCloudTable.h"
#include "model/ProfileTable.h"
#include "model/ProjectTable.h"
#include "model/VolumeTable.h"
#include "model/cad/GeometryDataTable.h"
#include "model/cad/HolmvarenGeometryData.h"

#include <iostream>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {

std::runtime_error translatedError(const char *key)
{
    return std::runtime_error(QCoreApplication::translate("HolmvarenProject", key).toUtf8().toStdString());
}

HolmvarenProject::DxfTextReader &dxfTextReader()
{
    static HolmvarenProject::DxfTextReader reader;
    return reader;
}

template <typename T, typename Write>
uint64_t writeList(LegacyBufferBuilder &builder, const std::vector<std::shared_ptr<T>> &list, const Write &write)
{
    std::vector<uint64_t> refs;
    refs.reserve(list.size());
    for (const std::shared_ptr<T> &item : list)
        refs.push_back(write(*item));
    return builder.createOffsetVector(refs.data(), refs.size());
}

template <typename Read> void forEachTable(const LegacyBufferTable &root, uint16_t field, const Read &read)
{
    const uint64_t count = root.vector(field).size;
    for (uint64_t i = 0; i < count; ++i)
        read(root.tableAt(field, i));
}

// One warning per kind of object the older form cannot hold, and for a CRS
// it has no form for.
QStringList droppedObjects(const HolmvarenProject &project, bool crsDropped)
{
    QStringList warnings;
    if (crsDropped)
        warnings << QCoreApplication::translate("HolmvarenProject", "legacy_not_stored_crs");
    const auto add = [&warnings](const char *key, std::size_t count) {
        if (count != 0)
            warnings << QCoreApplication::translate("HolmvarenProject", key).arg(count);
    };
    add("legacy_not_stored_xrays", project.xrays().size());
    add("legacy_not_stored_external_views", project.externalViewGroups().size());
    add("legacy_not_stored_trajectories", project.trajectories().size());
    add("legacy_not_stored_cad_arcs", std::size_t(project.geometryData()->arcs.size()));
    return warnings;
}

// Bytes of the per-point and per-triangle vectors of a cloud or mesh.
std::size_t cloudBytes(const HolmvarenCloud &cloud)
{
    return cloud.storedCount() * (sizeof(legacy::FbPoint) + (cloud.hasNormals() ? 20 : 0));
}

std::size_t meshBytes(const HolmvarenMesh &mesh)
{
    std::size_t bytes = cloudBytes(mesh) + mesh.triangles().size() * 12 + mesh.triangleUvIds().size() * 12 +
                        mesh.uvPositions().size() * 8;
    for (const HolmvarenMesh::Texture &texture : mesh.textures()) {
        bytes += texture.triangles.size() * 4;
        if (const auto *image = dynamic_cast<const CompressedRgbaImageContainer *>(texture.image.get()))
            bytes += std::size_t(image->rgbData().size() + image->alphaData().size());
    }
    return bytes;
}

std::size_t tileBytes(const HolmvarenDOF::Subimage &tile)
{
    const auto *image = dynamic_cast<const CompressedRgbaImageContainer *>(tile.container.get());
    const std::size_t data = tile.data ? std::size_t(tile.data->dsmMatrix.size()) * 8 : 0;
    return data + (image ? std::size_t(image->rgbData().size() + image->alphaData().size()) : 0);
}

// A little more than the large vectors of the file need, so that the builder
// allocates once for a project of big clouds, meshes and orthophotos.
std::size_t estimatedFileSize(const HolmvarenProject &project)
{
    std::size_t bytes = std::size_t(1) << 20;
    for (const HolmvarenPointCloud::Ptr &cloud : project.pointClouds())
        bytes += cloudBytes(*cloud);
    for (const HolmvarenMesh::Ptr &mesh : project.meshes())
        bytes += meshBytes(*mesh);
    for (const HolmvarenDOF::Ptr &dof : project.dofs()) {
        for (const HolmvarenDOF::Subimage &tile : dof->subimages())
            bytes += tileBytes(tile);
        if (!dof->subimages().empty())
            bytes += tileBytes(dof->subimages().front());
    }
    for (const HolmvarenVolume::Ptr &volume : project.volumes()) {
        for (const auto *mesh : {volume->meshBefore.get(), volume->meshAfter.get(), volume->meshDiff.get()})
            bytes += mesh ? meshBytes(*mesh) : 0;
    }
    return bytes + bytes / 64;
}

} // namespace

void HolmvarenProject::setDxfTextReader(DxfTextReader reader)
{
    dxfTextReader() = std::move(reader);
}

QStringList HolmvarenProject::saveFlatBuffers(const QString &path, Approximator::Proxy &progress) const
{
    bool written = false;
    bool crsDropped = false;
    try {
        LegacyBufferBuilder builder;
        builder.reserve(estimatedFileSize(*this));
        const uint64_t clouds = writeList(builder, mPointClouds, [&](const HolmvarenPointCloud &cloud) {
            return writePointCloudTable(builder, cloud);
        });
        std::vector<uint64_t> dsms;
        std::vector<uint64_t> meshes;
        for (const HolmvarenMesh::Ptr &mesh : mMeshes) {
            if (const auto *dsm = dynamic_cast<const HolmvarenMeshCloud *>(mesh.get()))
                dsms.push_back(writeMeshCloudTable(builder, *dsm));
            else
                meshes.push_back(writeMeshFlatBuffers(builder, *mesh));
        }
        const uint64_t dofs =
            writeList(builder, mDofs, [&](const HolmvarenDOF &dof) { return buildOrthophotoTable(dof, builder); });
        const uint64_t profiles = writeList(builder, mProfiles, [&](const HolmvarenProfile &profile) {
            return writeProfileFlatBuffers(profile, builder);
        });
        const uint64_t contourLines = writeList(builder, mContourLines, [&](const HolmvarenContourLines &lines) {
            return writeLegacyContourLines(builder, lines);
        });
        const uint64_t volumes = writeList(builder, mVolumes, [&](const HolmvarenVolume &volume) {
            return writeVolumeFlatBuffers(builder, volume);
        });
        const uint64_t cameraPaths = writeList(builder, mCameraPaths, [&](const CameraPath &cameraPath) {
            return writeCameraPathsFlatBuffers(cameraPath, builder);
        });
        const uint64_t geometryData = writeGeometryDataFlatBuffers(*mGeometryData, builder);
        const uint64_t legacyImageSet = writeLegacyImageSetFlatBuffers(builder, mImageSet);
        const uint64_t imageSet = writeImageSetFlatBuffers(builder, mImageSet);

        uint64_t crsRef = 0;
        uint64_t legacyCrsRef = 0;
        if (const auto system = crsToSave().legacySystemToSave()) {
            crsRef = crs::writeUserCoordinateSystem(builder, *system);
            legacyCrsRef = crs::writeLegacyCrs(builder, *system);
        }
        crsDropped = crsRef == 0 && mCrs->isValid();

        const uint64_t dsmsRef = builder.createOffsetVector(dsms.data(), dsms.size());
        const uint64_t imageSets = builder.createOffsetVector(&imageSet, 1);
        const uint64_t legacyImageSets = builder.createOffsetVector(&legacyImageSet, 1);
        const uint64_t meshesRef = builder.createOffsetVector(meshes.data(), meshes.size());
        const uint64_t name = builder.createFlatbufferString(mName);

        const uint64_t start = builder.startTable();
        builder.addOffset(ProjectTable::CameraPaths, cameraPaths);
        builder.addOffset(ProjectTable::Meshes, meshesRef);
        builder.addOffset(ProjectTable::ImageSets, imageSets);
        builder.addOffset(ProjectTable::GeometryData, geometryData);
        builder.addOffset(ProjectTable::Crs, crsRef);
        builder.addOffset(ProjectTable::Volumes, volumes);
        builder.addOffset(ProjectTable::LegacyCrs, legacyCrsRef);
        builder.addOffset(ProjectTable::ContourLines, contourLines);
        builder.addOffset(ProjectTable::Profiles, profiles);
        builder.addOffset(ProjectTable::LegacyImageSets, legacyImageSets);
        builder.addOffset(ProjectTable::Orthophotos, dofs);
        builder.addOffset(ProjectTable::MeshClouds, dsmsRef);
        builder.addOffset(ProjectTable::PointClouds, clouds);
        builder.addOffset(ProjectTable::Name, name);
        builder.finish(builder.endTable(start));

        written = writeFileBytes(path, builder.data(), builder.size(), progress);
    } catch (const std::bad_alloc &) {
        throw translatedError("exception_bad_alloc");
    }
    if (!written)
        throw translatedError("save_error_write");
    return droppedObjects(*this, crsDropped);
}

HolmvarenProject::Ptr HolmvarenProject::loadFlatBuffers(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw translatedError("load_error_read");
    const qint64 size = file.size();
    const uchar *bytes = size > 0 ? file.map(0, size) : nullptr;
    if (!bytes)
        throw translatedError("invalid_file");

    LegacyBufferVerifier verifier(bytes, uint64_t(size), ProjectTable::kMaxDepth,
                                  std::numeric_limits<uint64_t>::max());
    if (!verifier.verifyBuffer(ProjectTable::verify)) {
        std::cerr << "Invalid project" << std::endl;
        throw translatedError("invalid_file");
    }
    const LegacyBufferTable root = LegacyBufferTable::root(bytes);

    Ptr project = create();
    HolmvarenProject &p = *project;

    try {
        if (root.vector(ProjectTable::ImageSets).size > 0)
            readImageSetFlatBuffers(p.mImageSet, root.tableAt(ProjectTable::ImageSets, 0));
        else if (root.vector(ProjectTable::LegacyImageSets).size > 0)
            readLegacyImageSetFlatBuffers(p.mImageSet, root.tableAt(ProjectTable::LegacyImageSets, 0));
    } catch (const std::out_of_range &) {
        // A state item names a view the bundle lacks.
        throw translatedError("invalid_file");
    }

    forEachTable(root, ProjectTable::PointClouds, [&p](const LegacyBufferTable &table) {
        auto cloud = std::make_shared<HolmvarenPointCloud>();
        readPointCloudTable(table, *cloud);
        p.attachPointCloud(cloud, false);
    });
    forEachTable(root, ProjectTable::MeshClouds, [&p](const LegacyBufferTable &table) {
        auto dsm = std::make_shared<HolmvarenMeshCloud>();
        readMeshCloudTable(table, *dsm);
        p.attachMesh(dsm, false);
    });
    forEachTable(root, ProjectTable::Meshes, [&p](const LegacyBufferTable &table) {
        auto mesh = std::make_shared<HolmvarenMesh>();
        readMeshFlatBuffers(table, *mesh);
        p.attachMesh(mesh, false);
    });
    forEachTable(root, ProjectTable::Orthophotos,
                 [&p](const LegacyBufferTable &table) { p.attachDof(readOrthophotoTable(table), false); });
    forEachTable(root, ProjectTable::Profiles,
                 [&p](const LegacyBufferTable &table) { p.attachProfile(readProfileFlatBuffers(table), false); });
    p.updateProfileCounters();
    forEachTable(root, ProjectTable::ContourLines, [&p](const LegacyBufferTable &table) {
        p.attachContourLines(readLegacyContourLines(table), false);
    });
    forEachTable(root, ProjectTable::Volumes, [&p](const LegacyBufferTable &table) {
        auto volume = std::make_shared<HolmvarenVolume>();
        readVolumeFlatBuffers(table, *volume);
        p.attachVolume(volume);
    });

    const ProjectCrs crs =
        ProjectCrs::fromLegacyRecords(root.table(ProjectTable::Crs), root.table(ProjectTable::LegacyCrs));
    *p.mCrs = crs.crs();
    if (crs.isKeptAsStored())
        p.mStoredCrs = std::make_shared<ProjectCrs>(crs);

    const LegacyBufferTable userCloud = root.table(ProjectTable::UserCloud);
    if (!userCloud.isNull())
        readUserCloudFlatBuffers(userCloud, *p.mGeometryData);
    const QString dxfText = root.string(ProjectTable::CadDxfText);
    if (!dxfText.isNull()) {
        if (!dxfTextReader())
            throw std::invalid_argument("CAD data stored as DXF text cannot be read without the DXF format");
        dxfTextReader()(dxfText, p.mGeometryData);
    }
    const LegacyBufferTable geometryData = root.table(ProjectTable::GeometryData);
    if (!geometryData.isNull())
        readGeometryDataFlatBuffers(geometryData, *p.mGeometryData);

    forEachTable(root, ProjectTable::CameraPaths,
                 [&p](const LegacyBufferTable &table) { p.addCameraPath(readCameraPathsFlatBuffers(table)); });
    p.mName = root.string(ProjectTable::Name);
    // Stored folders are relative to the file's folder.
    p.rebasePaths(QFileInfo(path).absoluteDir(), false);
    return project;
}
