#include "model/HolmvarenProject.h"

#include "crs/HolmvarenCRS.h"
#include "model/HolmvarenProjectListHelpers.h"
#include "model/cad/HolmvarenGeometryData.h"

#include <QCoreApplication>

namespace {

// Registers a pointer type under its alias and under the spelling the
// signals use, so queued connections and spies can carry it.
template <class T> void registerPointer(const char *spelledName)
{
    qRegisterMetaType<std::shared_ptr<T>>();
    qRegisterMetaType<std::shared_ptr<T>>(spelledName);
}

} // namespace

HolmvarenProject::HolmvarenProject()
    : mName(QStringLiteral("New project"))
    , mCrs(std::make_unique<HolmvarenCRS>())
    , mGeometryData(std::make_shared<HolmvarenGeometryData>())
{
    registerPointer<HolmvarenPointCloud>("std::shared_ptr<HolmvarenPointCloud>");
    registerPointer<HolmvarenMesh>("std::shared_ptr<HolmvarenMesh>");
    registerPointer<HolmvarenDOF>("std::shared_ptr<HolmvarenDOF>");
    registerPointer<HolmvarenXray>("std::shared_ptr<HolmvarenXray>");
    registerPointer<HolmvarenProfile>("std::shared_ptr<HolmvarenProfile>");
    registerPointer<HolmvarenContourLines>("std::shared_ptr<HolmvarenContourLines>");
    registerPointer<HolmvarenVolume>("std::shared_ptr<HolmvarenVolume>");
    registerPointer<HolmvarenTrajectory>("std::shared_ptr<HolmvarenTrajectory>");

    project_lists::moveToApplicationThread(mGeometryData.get());
    connect(mGeometryData.get(), &HolmvarenGeometryData::geomDataModelChanged, this,
            &HolmvarenProject::geomDataModelChanged);
    connect(mGeometryData.get(), &HolmvarenGeometryData::geomDataRenderedChanged, this,
            &HolmvarenProject::geomDataRenderedChanged);
}

HolmvarenProject::~HolmvarenProject() = default;

void HolmvarenProject::setName(const QString &name)
{
    mName = name;
    Q_EMIT projectNameChanged(mName);
}

void HolmvarenProject::setPath(const QString &path)
{
    mPath = path;
    Q_EMIT projectPathChanged(mPath);
}

void HolmvarenProject::setCoordinateSystem(const HolmvarenCRS &crs)
{
    *mCrs = crs;
    Q_EMIT projectionChanged();
}

std::vector<HolmvarenPointCloud::Ptr> HolmvarenProject::renderedPointClouds() const
{
    return project_lists::rendered(mPointClouds);
}

std::vector<HolmvarenMesh::Ptr> HolmvarenProject::renderedMeshes() const
{
    return project_lists::rendered(mMeshes);
}

std::vector<HolmvarenDOF::Ptr> HolmvarenProject::renderedDofs() const
{
    return project_lists::rendered(mDofs);
}

std::vector<HolmvarenProfile::Ptr> HolmvarenProject::renderedProfiles() const
{
    return project_lists::rendered(mProfiles);
}

std::vector<HolmvarenContourLines::Ptr> HolmvarenProject::renderedContourLines() const
{
    return project_lists::rendered(mContourLines);
}

std::vector<HolmvarenVolume::Ptr> HolmvarenProject::renderedVolumes() const
{
    return project_lists::rendered(mVolumes);
}

void HolmvarenProject::pointCloudModelChanged()
{
    Q_EMIT pointCloudsModelChanged();
}

void HolmvarenProject::meshModelChanged()
{
    Q_EMIT meshesModelChanged();
}
