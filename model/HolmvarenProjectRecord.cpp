// The record "Project" of a ".Kvp" file: encodeAvro and decodeAvro.
#include "model/HolmvarenProject.h"

#include "crs/CrsRecords.h"
#include "crs/HolmvarenCRS.h"
#include "crs/ProjectCrs.h"
#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"
#include "io/base/ValueCodecs.h"
#include "model/CameraPathRecord.h"
#include "model/ContourLinesRecord.h"
#include "model/ExternalViewRecord.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/HolmvarenTrajectoryRecord.h"
#include "model/ImageSetRecord.h"
#include "model/MeshCloudRecord.h"
#include "model/MeshRecord.h"
#include "model/OrthophotoRecord.h"
#include "model/PointCloudRecord.h"
#include "model/ProfileRecord.h"
#include "model/VolumeRecord.h"
#include "model/XrayRecord.h"
#include "model/cad/GeometryDataCodec.h"
#include "model/cad/HolmvarenGeometryData.h"

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using HolmvarenAvro::CachingDecoder;
using HolmvarenAvro::CachingEncoder;
using HolmvarenAvro::cachingDecoder;
using HolmvarenAvro::cachingEncoder;

// Writes list as one array block; a null entry fails the save.
template <typename T, typename Write>
void encodeList(CachingEncoder &encoder, const std::vector<std::shared_ptr<T>> &list, const Write &write)
{
    for (const std::shared_ptr<T> &item : list) {
        if (!item)
            throw std::runtime_error("Shared pointer within vector cannot be uninitialized");
    }
    encoder.arrayStart();
    if (!list.empty()) {
        encoder.setItemCount(list.size());
        for (const std::shared_ptr<T> &item : list) {
            encoder.startItem();
            write(*item);
        }
    }
    encoder.arrayEnd();
}

// Reads an array block by block into new objects of T; nothing of the list
// is kept when an item fails.
template <typename T, typename Read>
std::vector<std::shared_ptr<T>> decodeList(CachingDecoder &decoder, const Read &read)
{
    std::vector<std::shared_ptr<T>> list;
    for (size_t count = decoder.arrayStart(); count != 0; count = decoder.arrayNext()) {
        for (size_t i = 0; i < count; ++i) {
            auto item = std::make_shared<T>();
            read(*item);
            list.push_back(std::move(item));
        }
    }
    return list;
}

// True when both are empty or both print the same WKT.
bool sameCrs(const HolmvarenCRS &a, const HolmvarenCRS &b)
{
    if (a.isValid() != b.isValid())
        return false;
    return !a.isValid() ||
           a.exportToWkt(HolmvarenCRS::Wkt2_2019) == b.exportToWkt(HolmvarenCRS::Wkt2_2019);
}

} // namespace

QStringList HolmvarenProject::crsWarnings() const
{
    return mStoredCrs ? mStoredCrs->warnings() : QStringList();
}

ProjectCrs HolmvarenProject::crsToSave() const
{
    // Stored forms that gave no CRS go back as they were, unless the CRS
    // was changed since (also through coordinateSystem()).
    const bool keepStored = mStoredCrs && sameCrs(mStoredCrs->crs(), *mCrs);
    return keepStored ? *mStoredCrs : ProjectCrs(*mCrs);
}

void HolmvarenProject::encodeAvro(avro::Encoder &encoder, const HolmvarenProject &project)
{
    CachingEncoder &e = cachingEncoder(encoder);
    HolmvarenAvro::encodeQString(e, project.mName);

    const ProjectCrs crs = project.crsToSave();
    HolmvarenAvro::encodeProjectCrsIds(e, crs);

    HolmvarenAvro::encodeImageSet(e, *project.imageSet());

    encodeList(e, project.mPointClouds,
               [&e](const HolmvarenPointCloud &cloud) { HolmvarenAvro::encodePointCloud(e, cloud); });
    for (size_t i = 0; i < project.mPointClouds.size(); ++i)
        e.registerObject<HolmvarenPointCloud>(project.mPointClouds[i].get(), int64_t(i));

    std::vector<std::shared_ptr<HolmvarenMeshCloud>> dsms;
    std::vector<HolmvarenMesh::Ptr> meshes;
    for (const HolmvarenMesh::Ptr &mesh : project.mMeshes) {
        if (auto dsm = std::dynamic_pointer_cast<HolmvarenMeshCloud>(mesh))
            dsms.push_back(std::move(dsm));
        else
            meshes.push_back(mesh);
    }
    encodeList(e, dsms, [&e](const HolmvarenMeshCloud &dsm) { HolmvarenAvro::encodeMeshCloud(e, dsm); });
    encodeList(e, meshes, [&e](const HolmvarenMesh &mesh) { HolmvarenAvro::encodeMesh(e, mesh); });

    encodeList(e, project.mDofs, [&e](const HolmvarenDOF &dof) { HolmvarenAvro::encodeOrthophoto(e, dof); });
    for (const HolmvarenProfile::Ptr &profile : project.mProfiles) {
        if (!profile)
            throw std::runtime_error("Shared pointer within vector cannot be uninitialized");
    }
    HolmvarenAvro::encodeProfiles(e, project.mProfiles);
    encodeList(e, project.mContourLines,
               [&e](const HolmvarenContourLines &lines) { HolmvarenAvro::encodeContourLines(e, lines); });
    encodeList(e, project.mVolumes, [&e](const HolmvarenVolume &volume) { HolmvarenAvro::encodeVolume(e, volume); });
    HolmvarenAvro::encodeGeometryData(e, *project.mGeometryData);
    encodeList(e, project.mCameraPaths, [&e](const CameraPath &path) { HolmvarenAvro::encodeCameraPath(e, path); });
    encodeList(e, project.mXrays, [&e](const HolmvarenXray &xray) { HolmvarenAvro::encodeXray(e, xray); });
    HolmvarenAvro::encodeProjectCrsWkt(e, crs);
    encodeList(e, project.mExternalViewGroups,
               [&e](const HolmvarenExternalViewGroup &group) { HolmvarenAvro::encodeExternalViewGroup(e, group); });
    encodeList(e, project.mTrajectories,
               [&e](const HolmvarenTrajectory &trajectory) { HolmvarenAvro::encodeTrajectory(e, trajectory); });
}

void HolmvarenProject::decodeAvro(avro::Decoder &decoder, HolmvarenProject &project)
{
    CachingDecoder &d = cachingDecoder(decoder);
    HolmvarenAvro::decodeQString(d, project.mName);

    // The stored codes give the CRS; an accepted WKT read later replaces it.
    ProjectCrs crs;
    HolmvarenAvro::decodeProjectCrsIds(d, crs);
    *project.mCrs = crs.crs();

    HolmvarenAvro::decodeImageSet(d, *project.imageSet());

    const auto clouds = decodeList<HolmvarenPointCloud>(
        d, [&d](HolmvarenPointCloud &cloud) { HolmvarenAvro::decodePointCloud(d, cloud); });
    for (const HolmvarenPointCloud::Ptr &cloud : clouds)
        project.attachPointCloud(cloud, false);
    for (size_t i = 0; i < project.mPointClouds.size(); ++i)
        d.registerObject<HolmvarenPointCloud>(int64_t(i), project.mPointClouds[i].get());

    const auto dsms = decodeList<HolmvarenMeshCloud>(
        d, [&d](HolmvarenMeshCloud &dsm) { HolmvarenAvro::decodeMeshCloud(d, dsm); });
    for (const auto &dsm : dsms)
        project.attachMesh(dsm, false);
    const auto meshes = decodeList<HolmvarenMesh>(d, [&d](HolmvarenMesh &mesh) { HolmvarenAvro::decodeMesh(d, mesh); });
    for (const HolmvarenMesh::Ptr &mesh : meshes)
        project.attachMesh(mesh, false);

    const auto dofs = decodeList<HolmvarenDOF>(d, [&d](HolmvarenDOF &dof) { HolmvarenAvro::decodeOrthophoto(d, dof); });
    for (const HolmvarenDOF::Ptr &dof : dofs)
        project.attachDof(dof, false);

    std::vector<HolmvarenProfile::Ptr> profiles;
    HolmvarenAvro::decodeProfiles(d, profiles);
    for (const HolmvarenProfile::Ptr &profile : profiles)
        project.attachProfile(profile, false);
    project.updateProfileCounters();

    const auto contourLines = decodeList<HolmvarenContourLines>(
        d, [&d](HolmvarenContourLines &lines) { HolmvarenAvro::decodeContourLines(d, lines); });
    for (const HolmvarenContourLines::Ptr &lines : contourLines)
        project.attachContourLines(lines, false);

    const auto volumes = decodeList<HolmvarenVolume>(
        d, [&d](HolmvarenVolume &volume) { HolmvarenAvro::decodeVolume(d, volume); });
    for (const HolmvarenVolume::Ptr &volume : volumes)
        project.attachVolume(volume);

    HolmvarenAvro::decodeGeometryData(d, *project.mGeometryData);

    const auto cameraPaths =
        decodeList<CameraPath>(d, [&d](CameraPath &path) { HolmvarenAvro::decodeCameraPath(d, path); });
    for (const CameraPath::Ptr &path : cameraPaths)
        project.addCameraPath(path);

    const auto xrays = decodeList<HolmvarenXray>(d, [&d](HolmvarenXray &xray) { HolmvarenAvro::decodeXray(d, xray); });
    for (const HolmvarenXray::Ptr &xray : xrays)
        project.attachXray(xray);

    HolmvarenAvro::decodeProjectCrsWkt(d, crs);
    *project.mCrs = crs.crs();
    if (crs.isKeptAsStored())
        project.mStoredCrs = std::make_shared<ProjectCrs>(crs);

    std::vector<std::shared_ptr<HolmvarenExternalViewGroup>> groups;
    for (size_t count = d.arrayStart(); count != 0; count = d.arrayNext()) {
        for (size_t i = 0; i < count; ++i) {
            auto group = std::make_shared<HolmvarenExternalViewGroup>(QString());
            HolmvarenAvro::decodeExternalViewGroup(d, *group);
            groups.push_back(std::move(group));
        }
    }
    for (const auto &group : groups)
        project.attachExternalViewGroup(group);

    const auto trajectories = decodeList<HolmvarenTrajectory>(
        d, [&d](HolmvarenTrajectory &trajectory) { HolmvarenAvro::decodeTrajectory(d, trajectory); });
    for (const HolmvarenTrajectory::Ptr &trajectory : trajectories)
        project.attachTrajectory(trajectory);
}
