#pragma once

#include "model/CameraPath.h"
#include "model/HolmvarenContourLines.h"
#include "model/HolmvarenDOF.h"
#include "model/HolmvarenExternalViewGroup.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenMesh.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProfile.h"
#include "model/HolmvarenTrajectory.h"
#include "model/HolmvarenVolume.h"
#include "model/HolmvarenXray.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QDir>
#include <QMetaType>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVector>

class HolmvarenCRS;
class HolmvarenGeometryData;
class ProjectCrs;

namespace Approximator {
class Proxy;
}

namespace DofManipulation {
struct MergeOptions;
}

namespace avro {
class Decoder;
class Encoder;
} // namespace avro

// The open document: owns the image set, the CAD data, the project CRS and
// one ordered list per kind of data object, all through shared pointers, so an
// object removed from the project lives on while a view or task still holds
// it. Forwards the change signals of every listed object as its own. Callers
// serialise changes; nothing locks. The add operations for single objects move
// the object to the application's thread before they connect and announce it.
class HolmvarenProject : public QObject
{
    Q_OBJECT

public:
    using Ptr = std::shared_ptr<HolmvarenProject>;

    // Manipulation codes of manipulateMeshes and manipulatePointClouds.
    enum Manipulation {
        IncreaseHeight = 0,
        SetHeight = 1,
        AverageHeight = 2,
        Move = 3,
    };

    // "New project", an invalid CRS, an empty image set and empty CAD data
    // (both moved to the application's thread), every list empty.
    HolmvarenProject();
    ~HolmvarenProject() override;
    HolmvarenProject(const HolmvarenProject &) = delete;
    HolmvarenProject &operator=(const HolmvarenProject &) = delete;

    // Name, path and coordinate system. The setters always emit.
    QString name() const { return mName; }
    void setName(const QString &name);
    QString path() const { return mPath; }
    void setPath(const QString &path);
    bool hasPath() const { return !mPath.isEmpty(); }
    // Fixed for the project's lifetime, never null.
    HolmvarenCRS *coordinateSystem() const { return mCrs.get(); }
    // Shares crs's definition; emits projectionChanged(). Drops what a
    // loaded file stored for a CRS that could not be rebuilt.
    void setCoordinateSystem(const HolmvarenCRS &crs);
    // Translated warnings about a stored CRS that could not be rebuilt and is
    // kept as stored for the next save; empty when none.
    QStringList crsWarnings() const;
    // Never null, never replaced.
    const std::shared_ptr<HolmvarenImageSet> &imageSet() const { return mImageSet; }
    const std::shared_ptr<HolmvarenGeometryData> &geometryData() const { return mGeometryData; }

    // The folder of the project file, else the absolute image folder when
    // the set holds images, else empty.
    QString directory() const;
    // View id -> absolute path tested, for every view whose image file is missing.
    std::map<Bundle::Id, QString> missingImages() const;
    // Makes the image folders of the image set and of the orthophotos'
    // calculation data absolute: relative ones are resolved against base
    // (reset: every folder becomes base itself). Folders are held absolute in
    // memory; files store them relative to their own folder (StoredFolder.h).
    // The process's current directory is neither read nor changed.
    void rebasePaths(const QDir &base, bool reset);

    // The lists, in display order.
    const std::vector<HolmvarenPointCloud::Ptr> &pointClouds() const { return mPointClouds; }
    const std::vector<HolmvarenMesh::Ptr> &meshes() const { return mMeshes; }
    const std::vector<HolmvarenXray::Ptr> &xrays() const { return mXrays; }
    const std::vector<HolmvarenProfile::Ptr> &profiles() const { return mProfiles; }
    const std::vector<HolmvarenContourLines::Ptr> &contourLines() const { return mContourLines; }
    const std::vector<std::shared_ptr<HolmvarenExternalViewGroup>> &externalViewGroups() const
    {
        return mExternalViewGroups;
    }
    const std::vector<HolmvarenTrajectory::Ptr> &trajectories() const { return mTrajectories; }
    const std::vector<CameraPath::Ptr> &cameraPaths() const { return mCameraPaths; }
    // Snapshots that stay valid while the lists change.
    std::vector<HolmvarenDOF::Ptr> dofs() const { return mDofs; }
    std::vector<HolmvarenVolume::Ptr> volumes() const { return mVolumes; }

    // The first group (in list order) holding view; null when none does.
    std::shared_ptr<HolmvarenExternalViewGroup> externalViewGroupOf(const HolmvarenExternalView *view) const;

    // Rendered objects, in list order.
    std::vector<HolmvarenPointCloud::Ptr> renderedPointClouds() const;
    std::vector<HolmvarenMesh::Ptr> renderedMeshes() const;
    std::vector<HolmvarenDOF::Ptr> renderedDofs() const;
    std::vector<HolmvarenProfile::Ptr> renderedProfiles() const;
    std::vector<HolmvarenContourLines::Ptr> renderedContourLines() const;
    std::vector<HolmvarenVolume::Ptr> renderedVolumes() const;

    // Attach and detach connect and disconnect without announcing; the
    // project-file readers attach with rendered false. Attaching a point
    // cloud or mesh gives it the smallest id free in its list. Detaching
    // erases every entry of the object.
    void attachPointCloud(const HolmvarenPointCloud::Ptr &cloud, bool setRendered);
    void detachPointCloud(const HolmvarenPointCloud::Ptr &cloud);
    void attachMesh(const HolmvarenMesh::Ptr &mesh, bool setRendered);
    void detachMesh(const HolmvarenMesh::Ptr &mesh);
    void attachDof(const HolmvarenDOF::Ptr &dof, bool setRendered);
    void detachDof(const HolmvarenDOF::Ptr &dof);
    void attachProfile(const HolmvarenProfile::Ptr &profile, bool setRendered);
    void detachProfile(const HolmvarenProfile::Ptr &profile);
    void attachContourLines(const HolmvarenContourLines::Ptr &lines, bool setRendered);
    void detachContourLines(const HolmvarenContourLines::Ptr &lines);
    void attachVolume(const HolmvarenVolume::Ptr &volume);
    void detachVolume(const HolmvarenVolume::Ptr &volume);
    // Applies the single-rendered rule once for xray and again whenever its
    // rendered flag is announced; the connection shares xray until detached.
    void attachXray(const HolmvarenXray::Ptr &xray);
    void detachXray(const HolmvarenXray::Ptr &xray);
    // Moves the group and its views to the application's thread.
    void attachExternalViewGroup(const std::shared_ptr<HolmvarenExternalViewGroup> &group);
    // Moves the trajectory to the application's thread.
    void attachTrajectory(const HolmvarenTrajectory::Ptr &trajectory);
    void detachTrajectory(const HolmvarenTrajectory::Ptr &trajectory);
    // Append with forwarding only: no thread move, id, rendered change or signal.
    void appendPointClouds(const std::vector<HolmvarenPointCloud::Ptr> &clouds);
    void appendMeshes(const std::vector<HolmvarenMesh::Ptr> &meshes);

    // Adds and removes that announce the change through the project's
    // signals. The removes take their argument by value, so a caller may pass
    // one of the project's own lists or entries.
    void addPointCloud(const HolmvarenPointCloud::Ptr &cloud);
    void removePointClouds(std::vector<HolmvarenPointCloud::Ptr> clouds);
    void addMesh(const HolmvarenMesh::Ptr &mesh);
    void removeMeshes(std::vector<HolmvarenMesh::Ptr> meshes);
    void addDof(const HolmvarenDOF::Ptr &dof);
    // Moves nothing.
    void addDofs(const std::vector<HolmvarenDOF::Ptr> &dofs);
    void removeDofs(std::vector<HolmvarenDOF::Ptr> dofs);
    // Lists a merged orthophoto as rendered: no dofAdded, no thread move.
    void addMergedDof(const HolmvarenDOF::Ptr &dof);
    // Moves xray to the application's thread; emits xrayAdded only.
    void addXray(const HolmvarenXray::Ptr &xray);
    void removeXray(HolmvarenXray::Ptr xray);
    // Moves nothing: the profile calculation moves its profiles itself.
    void addProfiles(const std::vector<HolmvarenProfile::Ptr> &profiles);
    // Then sets the profile counter to the number of profiles left, also for an empty list.
    void removeProfiles(std::vector<HolmvarenProfile::Ptr> profiles);
    void addContourLines(const HolmvarenContourLines::Ptr &lines);
    void removeContourLines(std::vector<HolmvarenContourLines::Ptr> lines);
    // Names unnamed volumes "Volume n" and renders each; moves nothing.
    void addVolumes(const std::vector<HolmvarenVolume::Ptr> &volumes);
    void addVolume(const HolmvarenVolume::Ptr &volume);
    void removeVolumes(std::vector<HolmvarenVolume::Ptr> volumes);
    void addExternalViewGroup(const std::shared_ptr<HolmvarenExternalViewGroup> &group);
    void removeExternalViewGroup(std::shared_ptr<HolmvarenExternalViewGroup> group);
    void addTrajectory(const HolmvarenTrajectory::Ptr &trajectory);
    void removeTrajectory(HolmvarenTrajectory::Ptr trajectory);
    // Camera paths are only listed: no connection, no signal.
    void addCameraPath(const CameraPath::Ptr &path);
    void removeCameraPath(CameraPath::Ptr path);

    // Move count rows starting at from to stand before row to (to = size:
    // the end); a destination inside the block changes nothing. Always emit.
    void movePointClouds(std::size_t from, std::size_t count, std::size_t to);
    void moveMeshes(std::size_t from, std::size_t count, std::size_t to);
    void moveDofs(std::size_t from, std::size_t count, std::size_t to);
    void moveContourLines(std::size_t from, std::size_t count, std::size_t to);
    void moveVolumes(std::size_t from, std::size_t count, std::size_t to);

    // When xray is rendered, clears the rendered flag of every other rendered section.
    void keepSingleRenderedXray(const HolmvarenXray::Ptr &xray);

    // Selection helpers over the rendered clouds or meshes.
    void clearPointCloudSelections();
    void clearMeshSelections();
    void removePointCloudPointsBySelection(bool selected);
    void removeMeshPointsBySelection(bool selected);
    // Polygon in project coordinates; a non-zero mode selects, 0 deselects.
    void selectPointCloudPointsInPolygon(const QVector<QPointF> &polygon, unsigned mode);
    void selectMeshPointsInPolygon(const QVector<QPointF> &polygon, unsigned mode);
    // List i goes to rendered object i; a count mismatch throws std::logic_error.
    void selectPointCloudPoints(QVector<std::shared_ptr<std::vector<std::size_t>>> &indices, bool select);
    void selectMeshPoints(QVector<std::shared_ptr<std::vector<std::size_t>>> &indices, bool select);

    // Undo and redo over the given objects; the mesh forms touch only DSMs.
    void undoPointClouds(const std::vector<HolmvarenPointCloud::Ptr> &clouds);
    void redoPointClouds(const std::vector<HolmvarenPointCloud::Ptr> &clouds);
    void undoMeshClouds(const std::vector<HolmvarenMesh::Ptr> &meshes);
    void redoMeshClouds(const std::vector<HolmvarenMesh::Ptr> &meshes);

    // Applies a Manipulation to the selected points of every rendered mesh
    // (point cloud: selected points of visible classes). Parameters are
    // metres in the objects' frame. An unknown code throws
    // std::invalid_argument once an object is reached.
    void manipulateMeshes(int type, double p1, double p2, double p3);
    void manipulatePointClouds(int type, double p1, double p2, double p3);
    // Flattens the selection of every rendered DSM (HolmvarenMeshCloud::flattenSelection);
    // other meshes are left alone. Emits meshesModelChanged and
    // meshesRenderedChanged(false) once.
    void flattenMeshCloudSelections();
    // Adds the image set's tie points as a new point cloud, when there are any.
    void addSparsePointCloud();
    // Cuts every orthophoto of options->inputs to options->area on its own
    // grid and lists the cuts as rendered (dofAdded each); the orthophotos
    // that were cut stay. Moves nothing.
    void cutDofs(const std::shared_ptr<DofManipulation::MergeOptions> &options);

    // Profile numbering after the profiles of a file were attached: the
    // counter becomes the profile count, and the next id and group id pass
    // the largest ones in use.
    void updateProfileCounters();
    std::int32_t profileCounter() const { return mProfileCounter; }
    std::int32_t nextProfileId() const { return mNextProfileId; }
    std::int32_t nextProfileGroupId() const { return mNextProfileGroupId; }
    // For the profile command, which numbers the profiles it adds; emit nothing.
    void setProfileCounter(std::int32_t value) { mProfileCounter = value; }
    void setNextProfileId(std::int32_t value) { mNextProfileId = value; }
    void setNextProfileGroupId(std::int32_t value) { mNextProfileGroupId = value; }

    // Project files, chosen by suffix (".Kvp", ".Kvproject", any case). The
    // proxy may be null. Loading builds a new project; it never changes an
    // open one. Saving replaces the file only when the whole write succeeded.
    static Ptr create();
    // Null for an unknown suffix; std::runtime_error "File does not exist"
    // (translated) when nothing is at path. A stop is rethrown as the stop.
    static Ptr load(const QString &path, Approximator::Proxy *proxy);
    // Reads a ".Kvp" file; never null. Decoding failures become
    // "data_decoding_failed", container failures keep their own key.
    static Ptr loadAvro(const QString &path, Approximator::Proxy *proxy);
    // Writes with folders relative to path's folder, then restores them,
    // also on failure. Throws std::logic_error for a null path and
    // std::runtime_error "Unknown file extension". Returns translated
    // warnings naming what the file's format could not hold (callers show
    // them); empty for ".Kvp".
    QStringList writeFile(const QString &path, Approximator::Proxy *proxy);
    void saveAvro(const QString &path, Approximator::Proxy *proxy);
    // Names the project after its file (complete base name), then writes it.
    QStringList save(Approximator::Proxy *proxy);
    // Sets the path, then save.
    QStringList saveAs(const QString &path, Approximator::Proxy *proxy);

    // The older ".Kvproject" file. The save builds the whole file in memory,
    // then writes it through a save file in chunks of 1 MiB with progress;
    // the old file stays unless the write succeeded. X-rays, external views,
    // trajectories and CAD arcs have no form there: they are left out and
    // named in the returned warnings. Failures: "Could not write file",
    // the memory message, "Unit mismatch" (CRS), a stop.
    QStringList saveFlatBuffers(const QString &path, Approximator::Proxy &progress) const;
    // Maps the file and verifies all of it before reading; a file that fails
    // is refused with "The file is not a valid project" (key "invalid_file").
    // Relative folders resolve against the file's folder. Attaches without
    // signals; the path stays unset.
    static Ptr loadFlatBuffers(const QString &path);
    // Reads the CAD data of old files, which hold it as DXF text, into data.
    // Set once by the application (the DXF format sits above this library);
    // without it such files are refused.
    using DxfTextReader = std::function<void(const QString &text, std::shared_ptr<HolmvarenGeometryData> &data)>;
    static void setDxfTextReader(DxfTextReader reader);

    // Record "Project" after its "_types" field; both need the caching
    // coders (std::logic_error otherwise). decodeAvro fills a new, empty
    // project and attaches its objects without "added" signals.
    static void encodeAvro(avro::Encoder &encoder, const HolmvarenProject &project);
    static void decodeAvro(avro::Decoder &decoder, HolmvarenProject &project);

signals:
    void bundleChanged();
    void bundleRenderedChanged();
    void pointCloudAdded(HolmvarenPointCloud::Ptr cloud);
    void pointCloudRemoved(HolmvarenPointCloud::Ptr cloud);
    void pointCloudsModelChanged();
    void pointCloudsRenderedChanged(bool reset_cam = false);
    void pointClassesRenderChanged();
    void pointClassesModelChanged();
    void meshAdded(std::shared_ptr<HolmvarenMesh> mesh);
    void meshRemoved(std::shared_ptr<HolmvarenMesh> mesh);
    void meshesModelChanged();
    void meshesRenderedChanged(bool reset_cam = false);
    void dofAdded(std::shared_ptr<HolmvarenDOF> dof);
    void dofRemoved(std::shared_ptr<HolmvarenDOF> dof);
    void dofModelChanged();
    void dofRenderedChanged(bool reset_view = false);
    void xrayAdded(std::shared_ptr<HolmvarenXray> xray);
    void xrayRemoved(std::shared_ptr<HolmvarenXray> xray);
    void profileAdded(std::shared_ptr<HolmvarenProfile> profile);
    void profileRemoved(std::shared_ptr<HolmvarenProfile> profile);
    void profileModelChanged(bool reset_view = false);
    void profileRenderedChanged(bool reset_view = false);
    void contourLinesAdded(std::shared_ptr<HolmvarenContourLines> lines);
    void contourLinesRemoved(std::shared_ptr<HolmvarenContourLines> lines);
    void contourLinesModelChanged(bool reset_view = false);
    void contourLinesRenderedChanged(bool reset_view = false);
    void geomDataModelChanged(bool reset_view = false);
    void geomDataRenderedChanged(bool reset_view = false);
    void volumeAdded(std::shared_ptr<HolmvarenVolume> volume);
    void volumeRemoved(std::shared_ptr<HolmvarenVolume> volume);
    void volumesModelChanged(bool reset_view = false);
    void volumesRenderedChanged(bool reset_view = false);
    void externalViewGroupAdded(std::shared_ptr<HolmvarenExternalViewGroup> group);
    void externalViewGroupRemoved(std::shared_ptr<HolmvarenExternalViewGroup> group);
    void externalViewsAdded(std::vector<std::shared_ptr<HolmvarenExternalView>> views);
    void externalViewsRemoved(std::vector<std::shared_ptr<HolmvarenExternalView>> views);
    void externalViewsModelChanged(bool reset_view = false);
    void externalViewsRenderedChanged(bool reset_view = false);
    void trajectoryAdded(std::shared_ptr<HolmvarenTrajectory> trajectory);
    void trajectoryRemoved(std::shared_ptr<HolmvarenTrajectory> trajectory);
    void trajectoriesModelChanged(bool reset_view = false);
    void trajectoriesRenderedChanged(bool reset_view = false);
    void projectionChanged();
    void projectNameChanged(QString name);
    void projectPathChanged(QString path);

private slots:
    void pointCloudModelChanged();
    void meshModelChanged();

private:
    // The CRS and stored forms a save writes: the stored ones while the CRS
    // is still the one loaded with them.
    ProjectCrs crsToSave() const;

    QString mName;
    std::shared_ptr<HolmvarenCRS> mCrs;
    // The stored forms of a CRS the file gave but that could not be rebuilt;
    // written back unchanged while mCrs is still the CRS loaded with them.
    std::shared_ptr<ProjectCrs> mStoredCrs;
    std::shared_ptr<HolmvarenImageSet> mImageSet;
    std::vector<HolmvarenPointCloud::Ptr> mPointClouds;
    std::vector<HolmvarenMesh::Ptr> mMeshes;
    std::vector<HolmvarenDOF::Ptr> mDofs;
    std::vector<HolmvarenXray::Ptr> mXrays;
    std::vector<HolmvarenProfile::Ptr> mProfiles;
    std::vector<HolmvarenContourLines::Ptr> mContourLines;
    std::vector<std::shared_ptr<HolmvarenExternalViewGroup>> mExternalViewGroups;
    std::vector<HolmvarenTrajectory::Ptr> mTrajectories;
    std::shared_ptr<HolmvarenGeometryData> mGeometryData;
    std::vector<HolmvarenVolume::Ptr> mVolumes;
    std::vector<CameraPath::Ptr> mCameraPaths;
    QString mPath;
    std::int32_t mProfileCounter = 0;
    std::int32_t mNextProfileGroupId = 0;
    std::int32_t mNextProfileId = 0;
};

Q_DECLARE_METATYPE(HolmvarenPointCloud::Ptr)
Q_DECLARE_METATYPE(HolmvarenMesh::Ptr)
Q_DECLARE_METATYPE(HolmvarenTrajectory::Ptr)
Q_DECLARE_METATYPE(HolmvarenXray::Ptr)
Q_DECLARE_METATYPE(HolmvarenProfile::Ptr)
Q_DECLARE_METATYPE(std::shared_ptr<HolmvarenExternalViewGroup>)
Q_DECLARE_METATYPE(std::vector<std::shared_ptr<HolmvarenExternalView>>)
