#include "model/ProjectTable.h"

#include "crs/CrsTableVerifier.h"
#include "io/base/LegacyBufferVerifier.h"
#include "model/CameraPathLegacy.h"
#include "model/ContourLinesTable.h"
#include "model/ImageSetTable.h"
#include "model/MeshCloudTable.h"
#include "model/MeshTable.h"
#include "model/OrthophotoTable.h"
#include "model/PointCloudTable.h"
#include "model/ProfileTable.h"
#include "model/VolumeTable.h"
#include "model/cad/GeometryDataTable.h"

namespace ProjectTable {

namespace {

// Volumes of a project always carry their selection polygon.
bool verifyProjectVolume(LegacyBufferVerifier &v, uint64_t t)
{
    return v.fieldPosition(t, 16) != 0 && verifyVolumeTable(v, t);
}

} // namespace

bool verify(LegacyBufferVerifier &v, uint64_t t)
{
    return v.verifyStringField(t, Name) && v.verifyTableVectorField(t, PointClouds, verifyPointCloudTable) &&
           v.verifyTableVectorField(t, MeshClouds, verifyMeshCloudTable) &&
           v.verifyTableVectorField(t, Orthophotos, verifyOrthophotoTable) &&
           v.verifyTableVectorField(t, LegacyImageSets, verifyLegacyImageSetTable) &&
           v.verifyTableVectorField(t, Profiles, verifyProfileTable) &&
           v.verifyTableVectorField(t, ContourLines, verifyContourLinesTable) &&
           v.verifyTableField(t, LegacyCrs, crs::fb::verifyLegacyCrs) &&
           v.verifyTableVectorField(t, Volumes, verifyProjectVolume) &&
           v.verifyTableField(t, UserCloud, verifyUserCloudTable) &&
           v.verifyTableField(t, Crs, crs::fb::verifyUserCoordinateSystem) && v.verifyStringField(t, CadDxfText) &&
           v.verifyTableField(t, GeometryData, verifyGeometryDataTable) &&
           v.verifyTableVectorField(t, ImageSets, verifyImageSetTable) &&
           v.verifyTableVectorField(t, Meshes, verifyMeshTable) &&
           v.verifyTableVectorField(t, CameraPaths, verifyCameraPathTable);
}

} // namespace ProjectTable
