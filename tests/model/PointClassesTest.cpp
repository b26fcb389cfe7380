#include "model/HolmvarenPointCloud.h"
#include "model/PointFilters.h"
#include "model/ViewVolumePredicate.h"
#include "tests/model/CloudTestSupport.h"

#include <cmath>
#include <limits>
#include <string>

#include <QCoreApplication>

#include <gtest/gtest.h>

using korvenda::test::makePoint;

namespace {

using PointClass = HolmvarenPointCloud::PointClass;
using Code = HolmvarenPointCloud::Code;

// Records the class signals of a cloud as short strings.
class ClassSignals
{
public:
    explicit ClassSignals(HolmvarenPointCloud &cloud)
    {
        QObject::connect(&cloud, &HolmvarenPointCloud::pointClassRenderChanged,
                         [this](Code code) { events.push_back("render " + std::to_string(code)); });
        QObject::connect(&cloud, &HolmvarenPointCloud::pointClassModelChanged,
                         [this](Code code) { events.push_back("model " + std::to_string(code)); });
        QObject::connect(&cloud, &HolmvarenPointCloud::pointClassesModelChanged,
                         [this]() { events.push_back("classes"); });
    }
    std::vector<std::string> events;
};

void addCodedPoints(HolmvarenPointCloud &cloud, std::initializer_list<int> codes)
{
    for (int code : codes) {
        PointXYZRGBL p = makePoint(float(cloud.storedCount()));
        p.setCode(Code(code));
        cloud.addPoint(p, false);
    }
    cloud.resetHistory();
}

} // namespace

TEST(PointClassesTest, SetPointClassChangesOnlyExistingDifferentEntries)
{
    HolmvarenPointCloud cloud;
    ClassSignals recorded(cloud);
    EXPECT_FALSE(cloud.setPointClass(4, PointClass{false, "x"}));
    EXPECT_EQ(cloud.addPointClass(4, PointClass{true, "Trees"}), 4);
    EXPECT_EQ(cloud.addPointClass(4, PointClass{false, "Other"}), 4);
    EXPECT_EQ(cloud.pointClasses().at(4).name, "Trees");
    EXPECT_FALSE(cloud.setPointClass(4, PointClass{true, "Trees"}));
    EXPECT_TRUE(cloud.setPointClass(4, PointClass{false, "Trees"}));
    EXPECT_EQ(recorded.events, std::vector<std::string>({"classes", "model 4", "render 4", "model 4"}));
}

TEST(PointClassesTest, NewClassCodesStartAt64AndEndAt255)
{
    HolmvarenPointCloud cloud;
    ClassSignals recorded(cloud);
    EXPECT_EQ(cloud.addNewPointClass(PointClass{true, "first"}), 64);
    for (int code = 65; code <= 254; ++code)
        cloud.pointClasses()[Code(code)] = PointClass();
    recorded.events.clear();
    EXPECT_EQ(cloud.addNewPointClass(PointClass{true, "last"}), 255);
    EXPECT_EQ(recorded.events, std::vector<std::string>({"model 255"}));
    EXPECT_EQ(cloud.addNewPointClass(PointClass{false, "again"}), 255);
    EXPECT_EQ(cloud.pointClasses().at(255).name, "last");
    EXPECT_EQ(recorded.events.size(), 1u);
}

TEST(PointClassesTest, RemoveAndReassignMovePoints)
{
    HolmvarenPointCloud cloud;
    addCodedPoints(cloud, {5, 5, 3});
    cloud.removePoints(std::make_shared<HolmvarenCloud::IndexList>(HolmvarenCloud::IndexList{2}));
    cloud.updatePointClasses();
    ClassSignals recorded(cloud);
    EXPECT_FALSE(cloud.removePointClass(9));
    EXPECT_EQ(recorded.events, std::vector<std::string>({"classes"}));
    EXPECT_TRUE(cloud.removePointClass(5));
    // Removed points move with their class as well.
    for (const PointXYZRGBL &p : *cloud.points())
        EXPECT_NE(p.code(), 5);
    EXPECT_EQ(cloud.pointClasses().count(5), 0u);
    ASSERT_EQ(cloud.pointClasses().count(0), 1u);
    EXPECT_TRUE(cloud.pointClasses().at(0).visible);

    EXPECT_TRUE(cloud.reassignPointClass(3, 7));
    EXPECT_EQ(cloud.point(0).code(), 7);
    cloud.pointClasses()[7] = PointClass{false, "named"};
    EXPECT_TRUE(cloud.reassignPointClass(7, 7));
    EXPECT_EQ(cloud.pointClasses().at(7), PointClass());
}

TEST(PointClassesTest, SetPointsClassCreatesTheClass)
{
    HolmvarenPointCloud cloud;
    addCodedPoints(cloud, {0, 0, 0});
    ClassSignals recorded(cloud);
    cloud.setPointsClass({0, 2}, 12, PointClass{false, "Wires"});
    EXPECT_EQ(cloud.point(0).code(), 12);
    EXPECT_EQ(cloud.point(1).code(), 0);
    EXPECT_EQ(cloud.pointClasses().at(12).name, "Wires");
    EXPECT_EQ(recorded.events, std::vector<std::string>({"classes"}));
}

TEST(PointClassesTest, UpdatePointClassesFollowsThePoints)
{
    HolmvarenPointCloud cloud;
    addCodedPoints(cloud, {2, 7, 2});
    cloud.pointClasses()[2] = PointClass{false, "Ground"};
    cloud.pointClasses()[3] = PointClass{true, "Gone"};
    cloud.updatePointClasses();
    ASSERT_EQ(cloud.pointClasses().size(), 2u);
    EXPECT_EQ(cloud.pointClasses().at(2), (PointClass{false, "Ground"}));
    EXPECT_EQ(cloud.pointClasses().at(7), PointClass());

    HolmvarenPointCloud empty;
    empty.pointClasses()[1] = PointClass();
    empty.updatePointClasses();
    EXPECT_TRUE(empty.pointClasses().empty());
}

TEST(PointClassesTest, DefaultColours)
{
    EXPECT_EQ(HolmvarenPointCloud::defaultClassColor(2), QColor(0x66, 0x33, 0x00));
    EXPECT_EQ(HolmvarenPointCloud::defaultClassColor(9)->name(), "#00aaff");
    EXPECT_EQ(HolmvarenPointCloud::defaultClassColor(0)->alpha(), 255);
    EXPECT_FALSE(HolmvarenPointCloud::defaultClassColor(8).has_value());
    EXPECT_FALSE(HolmvarenPointCloud::defaultClassColor(64).has_value());
}

TEST(PointClassesTest, ClassPredicates)
{
    HolmvarenPointCloud cloud;
    addCodedPoints(cloud, {1, 2, 3});
    cloud.pointClasses()[1] = PointClass{true, ""};
    cloud.pointClasses()[2] = PointClass{false, ""};

    const PointClassPredicate visible = PointClassPredicate::fromVisibleClasses(cloud);
    EXPECT_TRUE(visible(cloud.point(0)));
    EXPECT_FALSE(visible(cloud.point(1)));
    EXPECT_FALSE(visible(cloud.point(2))) << "a code missing from the map is rejected";

    EXPECT_TRUE(PointClassPredicate()(cloud.point(1)));
    const PointClassPredicate all = PointClassPredicate::fromSelection(PointClassSelection());
    EXPECT_TRUE(all.enabled);
    EXPECT_TRUE(all(cloud.point(2)));
    const PointClassSelection selection{true, {2, 3}};
    const PointClassPredicate chosen = PointClassPredicate::fromSelection(selection);
    EXPECT_FALSE(chosen(cloud.point(0)));
    EXPECT_TRUE(chosen(cloud.point(1)));

    const PointClassIndexPredicate byIndex(cloud, selection);
    EXPECT_FALSE(byIndex(0));
    EXPECT_TRUE(byIndex(2));

    // A snapshot: later map changes do not reach it.
    cloud.pointClasses()[2].visible = true;
    EXPECT_FALSE(visible(cloud.point(1)));
}

TEST(PointClassesTest, FilteredContainerYieldsAcceptedLivePoints)
{
    HolmvarenPointCloud cloud;
    addCodedPoints(cloud, {1, 2, 1, 1, 2});
    cloud.point(3).setSelected(true);
    cloud.removePoints(std::make_shared<HolmvarenCloud::IndexList>(HolmvarenCloud::IndexList{0, 1, 3, 4}));
    cloud.updatePointClasses();
    cloud.pointClasses()[2].visible = false;

    std::vector<float> xs;
    for (const PointXYZRGBL &p : filtered_container(cloud, PointClassPredicate::fromVisibleClasses(cloud)))
        xs.push_back(p.x);
    EXPECT_EQ(xs, std::vector<float>({0, 3}));

    const HolmvarenPointCloud &constCloud = cloud;
    int selected = 0;
    for (const PointXYZRGBL &p : filtered_container(constCloud, PointSelectionPredicate(true))) {
        EXPECT_EQ(p.x, 3.0f);
        ++selected;
    }
    EXPECT_EQ(selected, 1);

    HolmvarenPointCloud empty;
    const filtered_container none(empty, PointSelectionPredicate(false));
    EXPECT_TRUE(none.begin() == none.end());
}

TEST(PointClassesTest, ViewVolumeIsHalfOpen)
{
    // Maps project x, y, z in [100, 110) to [0, 1).
    std::array<double, 16> m{};
    m[0] = m[5] = m[10] = 0.1;
    m[12] = m[13] = m[14] = -10.0;
    m[15] = 1.0;
    const ViewVolumePredicate inside(Origin{100.0, 100.0, 100.0}, m);
    EXPECT_TRUE(inside(makePoint(0.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(inside(makePoint(9.99f, 5.0f, 0.0f)));
    EXPECT_FALSE(inside(makePoint(10.0f, 5.0f, 5.0f)));
    EXPECT_FALSE(inside(makePoint(5.0f, 10.0f, 5.0f)));
    EXPECT_FALSE(inside(makePoint(5.0f, 5.0f, 10.0f)));
    EXPECT_FALSE(inside(makePoint(-0.01f, 5.0f, 5.0f)));
    EXPECT_FALSE(inside(makePoint(std::numeric_limits<float>::quiet_NaN(), 5.0f, 5.0f)));

    // The fourth row divides: w = 2 halves every coordinate.
    m[15] = 2.0;
    m[12] = m[13] = m[14] = -20.0;
    m[0] = m[5] = m[10] = 0.2;
    EXPECT_TRUE(ViewVolumePredicate(Origin{100.0, 100.0, 100.0}, m)(makePoint(9.0f, 9.0f, 9.0f)));
}

// Views in other threads receive the change signals through queued connections.
TEST(PointClassesTest, SignalsCanBeQueued)
{
    HolmvarenPointCloud cloud;
    QObject receiver;
    std::vector<int> received;
    QObject::connect(
        &cloud, &HolmvarenCloud::cloudModelChanged, &receiver,
        [&](HolmvarenCloud::ChangeTypes change) { received.push_back(int(change)); }, Qt::QueuedConnection);
    QObject::connect(
        &cloud, &HolmvarenPointCloud::pointClassModelChanged, &receiver,
        [&](HolmvarenPointCloud::Code code) { received.push_back(1000 + code); }, Qt::QueuedConnection);
    cloud.clearSelection();
    cloud.addPointClass(200, PointClass());
    EXPECT_TRUE(received.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(received, std::vector<int>({0x01, 1200}));
}
