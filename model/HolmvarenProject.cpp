#include "model/HolmvarenProject.h"

#include "crs/HolmvarenCRS.h"
#include "model/HolmvarenProjectListHelpers.h"
#include "model/cad/HolmvarenGeometryData.h"

#include <QCoreApplication>

HolmvarenProject::HolmvarenProject()
    : mName(QStringLiteral("New project"))
    , mCrs(std::make_unique<HolmvarenCRS>())
    , mGeometryData(std::make_shared<HolmvarenGeometryData>())
{
    qRegisterMetaType<HolmvarenPointCloud::Ptr>();
    qRegisterMetaType<HolmvarenMesh::Ptr>();
    qRegisterMetaType<HolmvarenDOF::Ptr>();
    qRegisterMetaType<HolmvarenContourLines::Ptr>();
    qRegisterMetaType<HolmvarenTrajectory::Ptr>();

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

std::vector<HolmvarenContourLines::Ptr> HolmvarenProject::renderedContourLines() const
{
    return project_lists::rendered(mContourLines);
}

void HolmvarenProject::pointCloudModelChanged()
{
    Q_EMIT pointCloudsModelChanged();
}

void HolmvarenProject::meshModelChanged()
{
    Q_EMIT meshesModelChanged();
}
