#include "model/HolmvarenProject.h"

#include "crs/HolmvarenCRS.h"
#include "model/HolmvarenProjectListHelpers.h"
#include "model/cad/HolmvarenGeometryData.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFileInfo>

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
    , mCrs(std::make_shared<HolmvarenCRS>())
    , mImageSet(std::make_shared<HolmvarenImageSet>())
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
    registerPointer<HolmvarenExternalViewGroup>("std::shared_ptr<HolmvarenExternalViewGroup>");
    qRegisterMetaType<std::vector<std::shared_ptr<HolmvarenExternalView>>>(
        "std::vector<std::shared_ptr<HolmvarenExternalView>>");

    project_lists::moveToApplicationThread(mImageSet.get());
    project_lists::moveToApplicationThread(mGeometryData.get());
    connect(mImageSet.get(), &HolmvarenImageSet::bundleChanged, this, &HolmvarenProject::bundleChanged);
    connect(mImageSet.get(), &HolmvarenImageSet::bundleRenderedChanged, this,
            &HolmvarenProject::bundleRenderedChanged);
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
    mStoredCrs.reset();
    Q_EMIT projectionChanged();
}

QString HolmvarenProject::directory() const
{
    if (hasPath())
        return QFileInfo(mPath).absolutePath();
    if (!mImageSet->imageFileNames().isEmpty())
        return mImageSet->directory().absolutePath();
    return QString();
}

std::map<Bundle::Id, QString> HolmvarenProject::missingImages() const
{
    std::map<Bundle::Id, QString> missing;
    const QDir &folder = mImageSet->directory();
    for (const auto &[id, view] : mImageSet->bundle()->views) {
        const QString path = folder.absoluteFilePath(view.image_path);
        if (!QFileInfo::exists(path))
            missing[id] = path;
    }
    return missing;
}

void HolmvarenProject::rebasePaths(const QDir &base, bool reset)
{
    const QString basePath = base.absolutePath();
    auto rebased = [&](const QDir &folder) {
        return QDir(reset ? basePath : QDir::cleanPath(QDir(basePath).absoluteFilePath(folder.path())));
    };
    for (const auto &dof : mDofs) {
        if (!dof->hasData())
            continue;
        const auto data = dof->firstData();
        if (data->imageSet)
            dof->setImageDirectory(rebased(data->imageSet->directory()));
    }
    mImageSet->setDirectory(rebased(mImageSet->directory()));
}

std::shared_ptr<HolmvarenExternalViewGroup>
HolmvarenProject::externalViewGroupOf(const HolmvarenExternalView *view) const
{
    for (const auto &group : mExternalViewGroups) {
        const auto &views = group->externalViews();
        if (std::any_of(views.begin(), views.end(), [view](const auto &v) { return v.get() == view; }))
            return group;
    }
    return nullptr;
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
