#include "model/HolmvarenProject.h"

#include "CloudTestSupport.h"
#include "SignalLog.h"
#include "crs/HolmvarenCRS.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/cad/HolmvarenGeometryData.h"

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QThread>
#include <QStringList>

#include <gtest/gtest.h>

using korvenda::test::SignalLog;

namespace {

HolmvarenPointCloud::Ptr makeCloud(int points = 3)
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    korvenda::test::fillLine(*cloud, points);
    return cloud;
}

HolmvarenMesh::Ptr makeMesh()
{
    auto mesh = std::make_shared<HolmvarenMesh>();
    korvenda::test::fillLine(*mesh, 3);
    return mesh;
}

template <class T> std::vector<T *> raw(const std::vector<std::shared_ptr<T>> &list)
{
    std::vector<T *> result;
    for (const auto &o : list)
        result.push_back(o.get());
    return result;
}

} // namespace

TEST(HolmvarenProject, NewProjectIsEmptyWithInvalidCrs)
{
    HolmvarenProject project;
    EXPECT_EQ(project.name(), "New project");
    EXPECT_TRUE(project.path().isEmpty());
    EXPECT_FALSE(project.hasPath());
    ASSERT_NE(project.coordinateSystem(), nullptr);
    EXPECT_FALSE(project.coordinateSystem()->isValid());
    ASSERT_NE(project.geometryData(), nullptr);
    EXPECT_TRUE(project.pointClouds().empty());
    EXPECT_TRUE(project.meshes().empty());
    EXPECT_TRUE(project.dofs().empty());
    EXPECT_TRUE(project.contourLines().empty());
    EXPECT_TRUE(project.trajectories().empty());
}

TEST(HolmvarenProject, SignalsAreDeclaredInTableOrder)
{
    const QStringList expected{
        "bundleChanged", "bundleRenderedChanged", "pointCloudAdded", "pointCloudRemoved", "pointCloudsModelChanged",
        "pointCloudsRenderedChanged", "pointCloudsRenderedChanged", "pointClassesRenderChanged",
        "pointClassesModelChanged", "meshAdded", "meshRemoved", "meshesModelChanged", "meshesRenderedChanged",
        "meshesRenderedChanged", "dofAdded", "dofRemoved", "dofModelChanged", "dofRenderedChanged",
        "dofRenderedChanged", "xrayAdded", "xrayRemoved", "profileAdded", "profileRemoved", "profileModelChanged",
        "profileModelChanged", "profileRenderedChanged", "profileRenderedChanged", "contourLinesAdded",
        "contourLinesRemoved", "contourLinesModelChanged", "contourLinesModelChanged", "contourLinesRenderedChanged",
        "contourLinesRenderedChanged", "geomDataModelChanged", "geomDataModelChanged", "geomDataRenderedChanged",
        "geomDataRenderedChanged", "volumeAdded", "volumeRemoved", "volumesModelChanged", "volumesModelChanged",
        "volumesRenderedChanged", "volumesRenderedChanged", "externalViewGroupAdded", "externalViewGroupRemoved",
        "externalViewsAdded", "externalViewsRemoved", "externalViewsModelChanged", "externalViewsModelChanged",
        "externalViewsRenderedChanged", "externalViewsRenderedChanged", "trajectoryAdded", "trajectoryRemoved",
        "trajectoriesModelChanged", "trajectoriesModelChanged", "trajectoriesRenderedChanged",
        "trajectoriesRenderedChanged", "projectionChanged", "projectNameChanged", "projectPathChanged"};
    const QMetaObject &meta = HolmvarenProject::staticMetaObject;
    QStringList declared;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        if (meta.method(i).methodType() == QMetaMethod::Signal)
            declared << QString::fromLatin1(meta.method(i).name());
    EXPECT_EQ(declared, expected);
}

TEST(HolmvarenProject, SettersEmitOnEveryCall)
{
    HolmvarenProject project;
    QSignalSpy names(&project, &HolmvarenProject::projectNameChanged);
    QSignalSpy paths(&project, &HolmvarenProject::projectPathChanged);
    QSignalSpy projections(&project, &HolmvarenProject::projectionChanged);

    project.setName("New project");
    project.setName("New project");
    project.setPath("/tmp/a.Kvp");
    project.setPath("/tmp/a.Kvp");
    HolmvarenCRS *cell = project.coordinateSystem();
    project.setCoordinateSystem(HolmvarenCRS());

    EXPECT_EQ(names.count(), 2);
    EXPECT_EQ(names.at(0).at(0).toString(), "New project");
    EXPECT_EQ(paths.count(), 2);
    EXPECT_EQ(paths.at(1).at(0).toString(), "/tmp/a.Kvp");
    EXPECT_TRUE(project.hasPath());
    EXPECT_EQ(projections.count(), 1);
    EXPECT_EQ(project.coordinateSystem(), cell);
}

TEST(HolmvarenProject, ForwardsGeometryDataSignals)
{
    HolmvarenProject project;
    SignalLog log(&project);
    Q_EMIT project.geometryData()->geomDataModelChanged(false);
    Q_EMIT project.geometryData()->geomDataRenderedChanged(true);
    EXPECT_EQ(log.entries, QStringList({"geomDataModelChanged(false)", "geomDataRenderedChanged(true)"}));
}

TEST(HolmvarenProject, AddPointCloudAnnouncesAndForwards)
{
    HolmvarenProject project;
    auto cloud = makeCloud();
    SignalLog log(&project);
    QSignalSpy added(&project, &HolmvarenProject::pointCloudAdded);

    project.addPointCloud(cloud);

    EXPECT_EQ(log.entries,
              QStringList({"pointCloudAdded", "pointCloudsModelChanged", "pointCloudsRenderedChanged(true)"}));
    ASSERT_EQ(added.count(), 1);
    EXPECT_EQ(added.at(0).at(0).value<HolmvarenPointCloud::Ptr>(), cloud);
    EXPECT_TRUE(cloud->rendered);
    EXPECT_EQ(cloud->id(), 0);

    log.entries.clear();
    Q_EMIT cloud->cloudModelChanged(HolmvarenCloud::ChangeLabels);
    Q_EMIT cloud->cloudRenderChanged(true);
    Q_EMIT cloud->pointClassRenderChanged(2);
    Q_EMIT cloud->pointClassModelChanged(2);
    Q_EMIT cloud->pointClassesModelChanged();
    EXPECT_EQ(log.entries, QStringList({"pointCloudsModelChanged", "pointCloudsRenderedChanged(true)",
                                        "pointClassesRenderChanged", "pointClassesModelChanged",
                                        "pointClassesModelChanged"}));
}

TEST(HolmvarenProject, RemovePointCloudsAnnouncesAndCutsForwarding)
{
    HolmvarenProject project;
    auto a = makeCloud();
    auto b = makeCloud();
    project.addPointCloud(a);
    project.addPointCloud(b);
    b->rendered = false;
    SignalLog log(&project);

    project.removePointClouds({b});
    EXPECT_EQ(log.entries, QStringList({"pointCloudRemoved", "pointCloudsModelChanged"}));

    log.entries.clear();
    project.removePointClouds({a});
    EXPECT_EQ(log.entries,
              QStringList({"pointCloudRemoved", "pointCloudsRenderedChanged(false)", "pointCloudsModelChanged"}));

    log.entries.clear();
    project.removePointClouds({});
    Q_EMIT a->cloudModelChanged(HolmvarenCloud::ChangeAll);
    Q_EMIT a->pointClassesModelChanged();
    a->notifyRenderChanged();
    EXPECT_TRUE(log.entries.isEmpty());
    EXPECT_TRUE(project.pointClouds().empty());
}

TEST(HolmvarenProject, RemovedObjectLivesWhileATaskHoldsIt)
{
    auto project = std::make_shared<HolmvarenProject>();
    auto cloud = makeCloud(5);
    auto mesh = makeMesh();
    std::weak_ptr<HolmvarenPointCloud> weakCloud = cloud;
    std::weak_ptr<HolmvarenMesh> weakMesh = mesh;
    project->addPointCloud(cloud);
    project->addMesh(mesh);

    // The task keeps its own share; the caller's go away.
    HolmvarenPointCloud::Ptr task = cloud;
    cloud.reset();
    project->removePointClouds({task});
    project->removeMeshes({mesh});
    mesh.reset();

    ASSERT_FALSE(weakCloud.expired());
    EXPECT_EQ(task->size(), 5u);
    EXPECT_TRUE(weakMesh.expired());

    project.reset();
    ASSERT_FALSE(weakCloud.expired());
    task->compact();
    task.reset();
    EXPECT_TRUE(weakCloud.expired());
}

TEST(HolmvarenProject, RemovesTheProjectsOwnList)
{
    HolmvarenProject project;
    for (int i = 0; i < 3; ++i)
        project.addPointCloud(makeCloud());
    auto trajectory = std::make_shared<HolmvarenTrajectory>();
    project.addTrajectory(trajectory);
    QSignalSpy removed(&project, &HolmvarenProject::pointCloudRemoved);
    QSignalSpy trajectoryRemoved(&project, &HolmvarenProject::trajectoryRemoved);

    project.removePointClouds(project.pointClouds());
    project.removeTrajectory(project.trajectories().front());

    EXPECT_TRUE(project.pointClouds().empty());
    EXPECT_EQ(removed.count(), 3);
    ASSERT_EQ(trajectoryRemoved.count(), 1);
    EXPECT_EQ(trajectoryRemoved.at(0).at(0).value<HolmvarenTrajectory::Ptr>(), trajectory);
}

TEST(HolmvarenProject, WorkerAddMovesTheObjectAndQueuesTheSignal)
{
    HolmvarenProject project;
    QObject receiver;
    std::vector<HolmvarenMesh::Ptr> received;
    QObject::connect(&project, &HolmvarenProject::meshAdded, &receiver,
                     [&received](const HolmvarenMesh::Ptr &mesh) { received.push_back(mesh); });

    HolmvarenMesh::Ptr made;
    std::unique_ptr<QThread> worker(QThread::create([&project, &made] {
        made = std::make_shared<HolmvarenMesh>();
        project.addMesh(made);
    }));
    worker->start();
    ASSERT_TRUE(worker->wait(10000));

    EXPECT_TRUE(received.empty());
    EXPECT_EQ(made->thread(), QCoreApplication::instance()->thread());
    QCoreApplication::processEvents();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], made);
}

TEST(HolmvarenProject, ObjectsOutliveTheProject)
{
    auto project = std::make_shared<HolmvarenProject>();
    auto dof = std::make_shared<HolmvarenDOF>();
    auto geometry = project->geometryData();
    project->addDof(dof);
    project.reset();
    dof->rendered = false;
    dof->notifyRenderChanged();
    Q_EMIT geometry->geomDataModelChanged(false);
    EXPECT_EQ(dof.use_count(), 1);
}

TEST(HolmvarenProject, CloudIdsTakeTheSmallestFreeValue)
{
    HolmvarenProject project;
    std::vector<HolmvarenPointCloud::Ptr> clouds;
    for (int i = 0; i < 3; ++i) {
        clouds.push_back(makeCloud());
        project.addPointCloud(clouds.back());
        EXPECT_EQ(clouds.back()->id(), i);
    }
    project.removePointClouds({clouds[0]});
    auto next = makeCloud();
    project.addPointCloud(next);
    EXPECT_EQ(next->id(), 0);

    // Meshes are numbered on their own.
    auto mesh = makeMesh();
    project.addMesh(mesh);
    EXPECT_EQ(mesh->id(), 0);
}

TEST(HolmvarenProject, AllBlackCloudTakesDefaultClassColours)
{
    HolmvarenProject project;
    auto black = std::make_shared<HolmvarenPointCloud>();
    for (HolmvarenPointCloud::Code code : {2, 6, 8}) {
        PointXYZRGBL p;
        p.setCode(code);
        black->addPoint(p, false);
    }
    black->resetHistory();
    project.addPointCloud(black);

    auto rgb = [](const PointXYZRGBL &p) { return (p.red << 16) | (p.green << 8) | p.blue; };
    EXPECT_EQ(rgb(black->point(0)), 0x663300);
    EXPECT_EQ(rgb(black->point(1)), 0xcc0000);
    EXPECT_EQ(rgb(black->point(2)), 0);
    EXPECT_EQ(black->point(0).alpha, 255);
    EXPECT_EQ(black->pointClasses().size(), 3u);

    auto coloured = std::make_shared<HolmvarenPointCloud>();
    PointXYZRGBL p;
    p.setCode(2);
    coloured->addPoint(p, false);
    p.green = 1;
    coloured->addPoint(p, true);
    project.addPointCloud(coloured);
    EXPECT_EQ(rgb(coloured->point(0)), 0);
    EXPECT_EQ(rgb(coloured->point(1)), 0x000100);
}

TEST(HolmvarenProject, MeshAddRemoveSignals)
{
    HolmvarenProject project;
    auto mesh = makeMesh();
    SignalLog log(&project);
    project.addMesh(mesh);
    Q_EMIT mesh->cloudModelChanged(HolmvarenCloud::ChangeAll);
    Q_EMIT mesh->cloudRenderChanged(false);
    project.removeMeshes({mesh});
    Q_EMIT mesh->cloudModelChanged(HolmvarenCloud::ChangeAll);
    EXPECT_EQ(log.entries, QStringList({"meshAdded", "meshesModelChanged", "meshesRenderedChanged(true)",
                                        "meshesModelChanged", "meshesRenderedChanged(false)", "meshRemoved",
                                        "meshesRenderedChanged(false)", "meshesModelChanged"}));
}

TEST(HolmvarenProject, OrthophotoSignals)
{
    HolmvarenProject project;
    auto a = std::make_shared<HolmvarenDOF>();
    auto b = std::make_shared<HolmvarenDOF>();
    SignalLog log(&project);

    project.addDof(a);
    EXPECT_EQ(log.entries, QStringList({"dofAdded", "dofModelChanged", "dofRenderedChanged(true)"}));

    log.entries.clear();
    project.addDofs({});
    project.addDofs({b});
    EXPECT_EQ(log.entries, QStringList({"dofAdded", "dofRenderedChanged(false)", "dofModelChanged"}));
    EXPECT_TRUE(b->rendered);

    // A rendered orthophoto leaving asks the views to refit.
    log.entries.clear();
    project.removeDofs({a});
    EXPECT_EQ(log.entries, QStringList({"dofRemoved", "dofRenderedChanged(true)", "dofModelChanged"}));

    log.entries.clear();
    a->notifyRenderChanged();
    Q_EMIT a->dofModelChanged();
    EXPECT_TRUE(log.entries.isEmpty());

    // The snapshot stays valid while the list changes.
    const auto snapshot = project.dofs();
    project.removeDofs({b});
    ASSERT_EQ(snapshot.size(), 1u);
    EXPECT_EQ(snapshot[0], b);
}

TEST(HolmvarenProject, MergedOrthophotoIsNotAnnouncedAsAdded)
{
    HolmvarenProject project;
    auto merged = std::make_shared<HolmvarenDOF>();
    SignalLog log(&project);
    project.addMergedDof(merged);
    EXPECT_EQ(log.entries, QStringList({"dofModelChanged", "dofRenderedChanged(true)"}));
    EXPECT_TRUE(merged->rendered);
    EXPECT_EQ(project.dofs().size(), 1u);
}

TEST(HolmvarenProject, ContourLineSignals)
{
    HolmvarenProject project;
    auto lines = std::make_shared<HolmvarenContourLines>();
    SignalLog log(&project);
    project.addContourLines(lines);
    lines->notifyRenderChanged();
    project.removeContourLines({lines});
    lines->notifyNameChanged();
    EXPECT_EQ(log.entries, QStringList({"contourLinesAdded", "contourLinesModelChanged(false)",
                                        "contourLinesRenderedChanged(false)", "contourLinesRenderedChanged(false)",
                                        "contourLinesRemoved", "contourLinesRenderedChanged(false)",
                                        "contourLinesModelChanged(false)"}));
    EXPECT_TRUE(project.contourLines().empty());
}

TEST(HolmvarenProject, TrajectorySignals)
{
    HolmvarenProject project;
    auto trajectory = std::make_shared<HolmvarenTrajectory>();
    SignalLog log(&project);
    project.addTrajectory(trajectory);
    trajectory->setTimeIsRelative(true);
    project.removeTrajectory(trajectory);
    trajectory->clearPoints();
    EXPECT_EQ(log.entries, QStringList({"trajectoryAdded", "trajectoriesRenderedChanged(false)",
                                        "trajectoriesModelChanged(false)", "trajectoriesModelChanged(false)",
                                        "trajectoryRemoved", "trajectoriesRenderedChanged(false)",
                                        "trajectoriesModelChanged(false)"}));
}

TEST(HolmvarenProject, AttachAnnouncesNothingAndKeepsTheRenderedFlag)
{
    HolmvarenProject project;
    auto cloud = makeCloud();
    auto dof = std::make_shared<HolmvarenDOF>();
    SignalLog log(&project);
    project.attachPointCloud(cloud, false);
    project.attachDof(dof, false);
    EXPECT_TRUE(log.entries.isEmpty());
    EXPECT_FALSE(cloud->rendered);
    EXPECT_FALSE(dof->rendered);
    EXPECT_TRUE(project.renderedPointClouds().empty());

    Q_EMIT cloud->cloudRenderChanged(false);
    EXPECT_EQ(log.entries, QStringList({"pointCloudsRenderedChanged(false)"}));

    // Detaching what is not listed erases nothing.
    project.detachPointCloud(makeCloud());
    EXPECT_EQ(project.pointClouds().size(), 1u);
}

TEST(HolmvarenProject, AppendConnectsWithoutIdsOrSignals)
{
    HolmvarenProject project;
    auto cloud = makeCloud();
    cloud->setId(7);
    SignalLog log(&project);
    project.appendPointClouds({cloud});
    EXPECT_EQ(cloud->id(), 7);
    EXPECT_FALSE(cloud->rendered);
    EXPECT_TRUE(log.entries.isEmpty());
    Q_EMIT cloud->cloudModelChanged(HolmvarenCloud::ChangeAll);
    EXPECT_EQ(log.entries, QStringList({"pointCloudsModelChanged"}));
}

struct MoveCase
{
    std::size_t from;
    std::size_t count;
    std::size_t to;
    std::vector<int> expected;
};

class HolmvarenProjectMove : public testing::TestWithParam<MoveCase>
{
};

TEST_P(HolmvarenProjectMove, MovesTheBlockBeforeTheDestination)
{
    HolmvarenProject project;
    std::vector<HolmvarenPointCloud::Ptr> clouds;
    for (int i = 0; i < 4; ++i) {
        clouds.push_back(makeCloud());
        project.addPointCloud(clouds.back());
    }
    SignalLog log(&project);
    const MoveCase &c = GetParam();
    project.movePointClouds(c.from, c.count, c.to);

    std::vector<int> order;
    for (const auto &cloud : project.pointClouds())
        order.push_back(cloud->id());
    EXPECT_EQ(order, c.expected);
    EXPECT_EQ(log.entries, QStringList({"pointCloudsModelChanged"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, HolmvarenProjectMove,
                         testing::Values(MoveCase{0, 1, 3, {1, 2, 0, 3}}, MoveCase{2, 1, 0, {2, 0, 1, 3}},
                                         MoveCase{0, 2, 4, {2, 3, 0, 1}}, MoveCase{3, 1, 1, {0, 3, 1, 2}},
                                         MoveCase{1, 1, 1, {0, 1, 2, 3}}, MoveCase{2, 9, 9, {0, 1, 2, 3}},
                                         MoveCase{0, 3, 1, {0, 1, 2, 3}}));

TEST(HolmvarenProject, MoveDofsEmitsRenderedThenModel)
{
    HolmvarenProject project;
    SignalLog log(&project);
    project.moveDofs(0, 1, 0);
    project.moveContourLines(0, 0, 0);
    EXPECT_EQ(log.entries,
              QStringList({"dofRenderedChanged(false)", "dofModelChanged", "contourLinesModelChanged(false)"}));
}

TEST(HolmvarenProject, SelectionHelpersWorkOnRenderedClouds)
{
    HolmvarenProject project;
    auto shown = makeCloud(4);
    auto hidden = makeCloud(4);
    project.addPointCloud(shown);
    project.addPointCloud(hidden);
    hidden->rendered = false;

    SignalLog log(&project);
    QVector<std::shared_ptr<std::vector<std::size_t>>> indices{
        std::make_shared<std::vector<std::size_t>>(std::vector<std::size_t>{1, 3})};
    project.selectPointCloudPoints(indices, true);
    EXPECT_TRUE(shown->isPointSelected(1));
    EXPECT_TRUE(shown->isPointSelected(3));
    EXPECT_FALSE(shown->isPointSelected(0));
    EXPECT_EQ(log.entries.mid(log.entries.size() - 2),
              QStringList({"pointCloudsModelChanged", "pointCloudsRenderedChanged(false)"}));

    project.removePointCloudPointsBySelection(true);
    EXPECT_EQ(shown->size(), 2u);
    EXPECT_EQ(hidden->size(), 4u);

    project.undoPointClouds(project.renderedPointClouds());
    EXPECT_EQ(shown->size(), 4u);

    log.entries.clear();
    indices.append(indices.front());
    EXPECT_THROW(project.selectPointCloudPoints(indices, false), std::logic_error);
    EXPECT_TRUE(log.entries.isEmpty());

    project.selectPointCloudPointsInPolygon({{-0.5, -1}, {1.5, -1}, {1.5, 1}, {-0.5, 1}}, 1);
    EXPECT_TRUE(shown->isPointSelected(0));
    EXPECT_FALSE(hidden->isPointSelected(0));
    project.clearPointCloudSelections();
    EXPECT_FALSE(shown->isPointSelected(0));
}

TEST(HolmvarenProject, UndoSignalsOnlyWhenSomethingChanged)
{
    HolmvarenProject project;
    auto cloud = makeCloud(3);
    project.addPointCloud(cloud);
    SignalLog log(&project);
    project.undoPointClouds({cloud});
    EXPECT_TRUE(log.entries.isEmpty());

    cloud->removePoints(std::make_shared<HolmvarenCloud::IndexList>(HolmvarenCloud::IndexList{0}));
    log.entries.clear();
    project.undoPointClouds({cloud});
    EXPECT_EQ(log.entries, QStringList({"pointCloudsModelChanged", "pointCloudsModelChanged",
                                        "pointCloudsRenderedChanged(false)"}));

    // Plain meshes are left alone by the mesh forms.
    log.entries.clear();
    project.undoMeshClouds({makeMesh()});
    EXPECT_TRUE(log.entries.isEmpty());
}

TEST(HolmvarenProject, ProfileSignalsAndCounter)
{
    HolmvarenProject project;
    auto a = std::make_shared<HolmvarenProfile>();
    auto b = std::make_shared<HolmvarenProfile>();
    SignalLog log(&project);

    project.addProfiles({});
    EXPECT_EQ(log.entries, QStringList({"profileModelChanged(false)"}));

    log.entries.clear();
    project.addProfiles({a, b});
    EXPECT_EQ(log.entries, QStringList({"profileAdded", "profileAdded", "profileRenderedChanged(true)",
                                        "profileModelChanged(false)"}));
    EXPECT_TRUE(a->rendered);

    log.entries.clear();
    a->notifyRenderChanged();
    b->rendered = false;
    project.removeProfiles({b});
    a->notifyNameChanged();
    b->notifyNameChanged();
    EXPECT_EQ(log.entries, QStringList({"profileRenderedChanged(false)", "profileRemoved",
                                        "profileModelChanged(false)", "profileModelChanged(false)"}));
    EXPECT_EQ(project.profileCounter(), 1);

    // Even an empty removal recounts.
    project.updateProfileCounters();
    project.addProfiles({b});
    EXPECT_EQ(project.profileCounter(), 1);
    project.removeProfiles({});
    EXPECT_EQ(project.profileCounter(), 2);
}

TEST(HolmvarenProject, ProfileCountersAfterLoading)
{
    HolmvarenProject project;
    project.updateProfileCounters();
    EXPECT_EQ(project.profileCounter(), 0);
    EXPECT_EQ(project.nextProfileId(), 0);
    EXPECT_EQ(project.nextProfileGroupId(), 0);

    for (auto [id, group] : {std::pair{4, 2}, std::pair{1, 9}, std::pair{4, 3}}) {
        auto profile = std::make_shared<HolmvarenProfile>();
        profile->setId(id);
        profile->groupId = group;
        project.attachProfile(profile, false);
    }
    project.updateProfileCounters();
    EXPECT_EQ(project.profileCounter(), 3);
    EXPECT_EQ(project.nextProfileId(), 5);
    EXPECT_EQ(project.nextProfileGroupId(), 10);

    // The counters never go back.
    project.removeProfiles(project.profiles());
    project.updateProfileCounters();
    EXPECT_EQ(project.profileCounter(), 0);
    EXPECT_EQ(project.nextProfileId(), 5);
    EXPECT_EQ(project.nextProfileGroupId(), 10);
}

TEST(HolmvarenProject, VolumesAreNamedRenderedAndAnnounced)
{
    HolmvarenProject project;
    auto first = std::make_shared<HolmvarenVolume>();
    auto second = std::make_shared<HolmvarenVolume>();
    auto named = std::make_shared<HolmvarenVolume>();
    first->name.clear();
    second->name.clear();
    named->name = "Pit";
    named->rendered = true;
    SignalLog log(&project);

    project.addVolumes({first, second});
    project.addVolume(named);
    EXPECT_EQ(first->name, "Volume 1");
    EXPECT_EQ(second->name, "Volume 2");
    EXPECT_EQ(named->name, "Pit");
    EXPECT_TRUE(first->rendered);
    // The objects' own notifications reach the project once attached only.
    EXPECT_EQ(log.entries, QStringList({"volumeAdded", "volumeAdded", "volumesModelChanged(false)",
                                        "volumesRenderedChanged(false)", "volumeAdded",
                                        "volumesModelChanged(false)", "volumesRenderedChanged(false)"}));

    log.entries.clear();
    first->rendered = false;
    project.removeVolumes({first});
    project.removeVolumes({second});
    first->notifyRenderChanged();
    EXPECT_EQ(log.entries, QStringList({"volumeRemoved", "volumesModelChanged(false)", "volumeRemoved",
                                        "volumesRenderedChanged(false)", "volumesModelChanged(false)"}));

    const auto snapshot = project.volumes();
    project.removeVolumes({named});
    EXPECT_EQ(snapshot.size(), 1u);
}

TEST(HolmvarenProject, OnlyOneXrayIsRendered)
{
    HolmvarenProject project;
    auto a = std::make_shared<HolmvarenXray>();
    auto b = std::make_shared<HolmvarenXray>();
    a->rendered = true;
    b->rendered = true;
    SignalLog log(&project);
    project.addXray(a);
    project.addXray(b);
    EXPECT_FALSE(a->rendered);
    EXPECT_TRUE(b->rendered);
    EXPECT_EQ(log.entries, QStringList({"xrayAdded", "xrayAdded"}));

    a->rendered = true;
    a->notifyRenderChanged();
    EXPECT_TRUE(a->rendered);
    EXPECT_FALSE(b->rendered);

    // Once removed, a section no longer takes part.
    std::weak_ptr<HolmvarenXray> weak = a;
    log.entries.clear();
    project.removeXray(a);
    EXPECT_EQ(log.entries, QStringList({"xrayRemoved"}));
    b->rendered = true;
    b->notifyRenderChanged();
    EXPECT_TRUE(a->rendered);
    a.reset();
    EXPECT_TRUE(weak.expired());
}

TEST(HolmvarenProject, ListedXrayDiesWithTheProject)
{
    auto project = std::make_unique<HolmvarenProject>();
    auto xray = std::make_shared<HolmvarenXray>();
    std::weak_ptr<HolmvarenXray> weak = xray;
    project->addXray(xray);
    xray.reset();
    ASSERT_FALSE(weak.expired());
    project.reset();
    EXPECT_TRUE(weak.expired());
}

namespace {

std::shared_ptr<HolmvarenExternalView> makeView(const QString &name)
{
    return std::make_shared<HolmvarenExternalView>(name, Eigen::Vector3d::Zero(), Eigen::Matrix3d::Identity(),
                                                   std::make_unique<HolmvarenExternalView::EmbeddedSphericalImage>());
}

} // namespace

TEST(HolmvarenProject, ExternalViewGroupSignals)
{
    HolmvarenProject project;
    auto group = std::make_shared<HolmvarenExternalViewGroup>("Scans");
    group->addExternalViews({makeView("a"), makeView("b")});
    SignalLog log(&project);
    QSignalSpy viewsAdded(&project, &HolmvarenProject::externalViewsAdded);
    QSignalSpy viewsRemoved(&project, &HolmvarenProject::externalViewsRemoved);

    project.addExternalViewGroup(group);
    EXPECT_EQ(log.entries, QStringList({"externalViewGroupAdded", "externalViewsAdded",
                                        "externalViewsModelChanged(false)", "externalViewsRenderedChanged(false)"}));
    ASSERT_EQ(viewsAdded.count(), 1);
    EXPECT_EQ(viewsAdded.at(0).at(0).value<std::vector<std::shared_ptr<HolmvarenExternalView>>>().size(), 2u);

    // The group's own announcements are forwarded while it is listed.
    log.entries.clear();
    auto extra = makeView("c");
    group->addExternalViews({extra});
    EXPECT_EQ(log.entries, QStringList({"externalViewsAdded", "externalViewsModelChanged(false)",
                                        "externalViewsRenderedChanged(false)"}));
    EXPECT_EQ(project.externalViewGroupOf(extra.get()), group);
    EXPECT_EQ(project.externalViewGroupOf(makeView("d").get()), nullptr);

    log.entries.clear();
    project.removeExternalViewGroup(project.externalViewGroups().front());
    EXPECT_EQ(log.entries, QStringList({"externalViewGroupRemoved", "externalViewsRemoved",
                                        "externalViewsRenderedChanged(false)", "externalViewsModelChanged(false)"}));
    ASSERT_EQ(viewsRemoved.count(), 1);
    EXPECT_EQ(viewsRemoved.at(0).at(0).value<std::vector<std::shared_ptr<HolmvarenExternalView>>>().size(), 3u);
    EXPECT_EQ(project.externalViewGroupOf(extra.get()), nullptr);

    log.entries.clear();
    group->setName("Renamed");
    EXPECT_TRUE(log.entries.isEmpty());
}

TEST(HolmvarenProject, CameraPathsAreOnlyListed)
{
    HolmvarenProject project;
    auto a = std::make_shared<CameraPath>();
    auto b = std::make_shared<CameraPath>();
    SignalLog log(&project);
    project.addCameraPath(a);
    project.addCameraPath(b);
    project.addCameraPath(a);
    project.removeCameraPath(project.cameraPaths().front());
    ASSERT_EQ(project.cameraPaths().size(), 1u);
    EXPECT_EQ(project.cameraPaths()[0], b);
    EXPECT_TRUE(log.entries.isEmpty());
}
