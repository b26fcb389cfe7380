#include "products/terrain/ProjectProfiles.h"

#include "core/Approximator.h"
#include "model/HolmvarenProject.h"

#include <cmath>

#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// A ground line along x (without points within 0.5 of gap) and cross lines at the given stations.
HolmvarenPointCloud::Ptr groundCloud(const std::vector<float> &crossings, float gap = -100.0f)
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    const auto add = [&](float x, float y) {
        PointXYZRGBL p;
        p.x = x;
        p.y = y;
        p.z = 0.1f * x;
        cloud->addPoint(p, false);
    };
    for (float x = -1.0f; x <= 16.0f; x += 0.05f)
        if (std::abs(x - gap) > 0.5f)
            add(x, 0.0f);
    for (float station : crossings)
        for (float y = -3.0f; y <= 3.0f; y += 0.05f)
            add(station, y);
    cloud->resetHistory();
    return cloud;
}

ProfileCalculation::Options fifteenMetres()
{
    ProfileCalculation::Options options;
    options.definitionLine = QPolygonF(QVector<QPointF>{{0, 0}, {15, 0}});
    options.transverse = true;
    options.transverseDistance = 5.0f;
    options.transverseLengthLeft = 2.0f;
    options.transverseLengthRight = 2.0f;
    return options;
}

struct Numbered
{
    QString name;
    int id;
    int groupId;
    bool transverse;
};

std::vector<Numbered> numbering(const std::vector<HolmvarenProfile::Ptr> &profiles)
{
    std::vector<Numbered> result;
    for (const auto &p : profiles)
        result.push_back({p->name, p->id(), p->groupId, p->isTransverse()});
    return result;
}

bool operator==(const Numbered &a, const Numbered &b)
{
    return a.name == b.name && a.id == b.id && a.groupId == b.groupId && a.transverse == b.transverse;
}

void PrintTo(const Numbered &n, std::ostream *os)
{
    *os << n.name.toStdString() << " id " << n.id << " group " << n.groupId << (n.transverse ? " transverse" : "");
}

TEST(ProjectProfilesTest, NamesIdsAndGroupsPerCloud)
{
    HolmvarenProject project;
    project.setProfileCounter(3);
    project.setNextProfileId(7);
    project.setNextProfileGroupId(20);
    // Cloud B has nothing across the line at station 5: that profile is dropped, its group id used up.
    const auto a = groundCloud({0, 5, 10});
    const auto b = groundCloud({0, 10}, 5.0f);
    QSignalSpy added(&project, &HolmvarenProject::profileAdded);

    Approximator::Run run;
    const auto profiles = calculateProfilesForClouds(project, {a, b}, fifteenMetres(), run.root());
    const std::vector<Numbered> expected{
        {"Profile 4", 7, 20, false},
        {"Profile 4 (distance 0.00)", 7, 21, true},
        {"Profile 4 (distance 5.00)", 7, 22, true},
        {"Profile 4 (distance 10.00)", 7, 23, true},
        {"Profile 5", 8, 20, false},
        {"Profile 5 (distance 0.00)", 8, 21, true},
        {"Profile 5 (distance 10.00)", 8, 23, true},
    };
    EXPECT_EQ(numbering(profiles), expected);
    EXPECT_EQ(project.profiles(), profiles);
    EXPECT_EQ(added.count(), 7);
    EXPECT_EQ(project.profileCounter(), 5);
    EXPECT_EQ(project.nextProfileId(), 9);
    EXPECT_EQ(project.nextProfileGroupId(), 24);
    for (const auto &p : profiles)
        EXPECT_TRUE(p->rendered);
}

TEST(ProjectProfilesTest, RenderedCloudsAndNothingToAdd)
{
    HolmvarenProject project;
    const auto hidden = groundCloud({});
    const auto shown = groundCloud({});
    project.addPointCloud(hidden);
    project.addPointCloud(shown);
    hidden->rendered = false;
    shown->rendered = true;
    ProfileCalculation::Options options = fifteenMetres();
    options.transverse = false;

    Approximator::Run run;
    const auto profiles = calculateProfiles(project, options, run.root());
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0]->cloudId, shown->id());
    EXPECT_EQ(profiles[0]->name, QStringLiteral("Profile 1"));

    // A line away from every point: the counters move on, nothing is added.
    options.definitionLine = QPolygonF(QVector<QPointF>{{0, 50}, {15, 50}});
    Approximator::Run second;
    EXPECT_TRUE(calculateProfiles(project, options, second.root()).empty());
    EXPECT_EQ(project.profiles().size(), 1u);
    EXPECT_EQ(project.profileCounter(), 2);
    EXPECT_EQ(project.nextProfileId(), 2);
    // A line of one vertex gives no profile and no number.
    options.definitionLine = QPolygonF(QVector<QPointF>{{0, 0}});
    Approximator::Run third;
    EXPECT_TRUE(calculateProfiles(project, options, third.root()).empty());
    EXPECT_EQ(project.profileCounter(), 2);
    EXPECT_EQ(project.nextProfileId(), 3);
}

} // namespace
