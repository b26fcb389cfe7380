#include "model/VolumeHeatmapModel.h"

#include "model/HolmvarenProject.h"

#include <QSignalSpy>

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

// A project with one rendered volume whose difference mesh spans [zMin, zMax].
struct VolumeProject
{
    HolmvarenProject::Ptr project = HolmvarenProject::create();
    HolmvarenVolume::Ptr volume = std::make_shared<HolmvarenVolume>();

    void setSpan(double zMin, double zMax, bool announce = true)
    {
        auto &points = *volume->meshDiff->points();
        points.assign(2, PointXYZRGBL());
        points[0].z = float(zMin);
        points[1].z = float(zMax);
        volume->meshDiff->resetHistory();
        if (announce)
            Q_EMIT project->volumesRenderedChanged(false);
    }
};

} // namespace

TEST(VolumeHeatmapModel, WithoutVolumesNothingIsValid)
{
    const auto project = HolmvarenProject::create();
    VolumeHeatmapModel model(project);
    EXPECT_FALSE(model.isValid(0));
    EXPECT_FALSE(model.isValid(1));
    EXPECT_FALSE(model.isAnyValid());
    EXPECT_GT(model.minimum(0), model.maximum(0));
    EXPECT_TRUE(model.isLinked());
    EXPECT_EQ(model.minimumColor(0), 0xFFFFFF00u);
    EXPECT_EQ(model.maximumColor(1), 0xFF0000FFu);
    EXPECT_THROW(model.minimum(2), std::out_of_range);
    EXPECT_THROW(VolumeHeatmapModel::maximum(model.entries(), 3), std::out_of_range);
    EXPECT_THROW(model.setMinimum(2, 1.0), std::out_of_range);
}

TEST(VolumeHeatmapModel, RangesFollowTheRenderedVolumes)
{
    VolumeProject p;
    p.setSpan(-2, 3, false);
    VolumeHeatmapModel model(p.project);
    model.setLinked(false);
    QSignalSpy data(&model, &VolumeHeatmapModel::dataChanged);
    p.project->addVolume(p.volume);
    EXPECT_EQ(data.count(), 1);
    EXPECT_EQ(model.rangeMinimum(0), 0.0);
    EXPECT_EQ(model.rangeMaximum(0), 3.0);
    EXPECT_EQ(model.rangeMaximum(1), 2.0);
    EXPECT_EQ(model.minimum(0), 0.02);
    EXPECT_EQ(model.maximum(0), 3.0);

    // A wider range moves a maximum that sat at the top, not a user's one.
    p.setSpan(-2, 4);
    EXPECT_EQ(model.minimum(0), 0.02);
    EXPECT_EQ(model.maximum(0), 4.0);
    model.setMaximum(0, 2.5);
    p.setSpan(-2, 5);
    EXPECT_EQ(model.maximum(0), 2.5);

    // A shrinking range clamps the user's values.
    model.setMinimum(0, 2.0);
    p.setSpan(-2, 1);
    EXPECT_EQ(model.minimum(0), 1.0);
    EXPECT_EQ(model.maximum(0), 1.0);

    // Nothing changed: no signal without preferLower.
    data.clear();
    model.recompute(false);
    EXPECT_EQ(data.count(), 0);
    model.recompute(true);
    EXPECT_EQ(data.count(), 1);

    // Only positive differences: the cut range is [0, 0].
    p.setSpan(1, 3);
    EXPECT_EQ(model.rangeMinimum(0), 1.0);
    EXPECT_EQ(model.rangeMinimum(1), 0.0);
    EXPECT_EQ(model.rangeMaximum(1), 0.0);
}

TEST(VolumeHeatmapModel, LinkedMinimaFollowEachOther)
{
    // Fill range [0, 3], cut range [0, 1].
    VolumeProject p;
    p.setSpan(-1, 3, false);
    p.project->addVolume(p.volume);
    VolumeHeatmapModel model(p.project);
    EXPECT_EQ(model.minimum(0), 0.02);
    EXPECT_EQ(model.minimum(1), 0.02);
    EXPECT_EQ(model.maximum(1), 1.0);

    QSignalSpy data(&model, &VolumeHeatmapModel::dataChanged);
    EXPECT_TRUE(model.setMinimum(0, 1.5));
    EXPECT_FALSE(model.setMinimum(0, 1.5));
    EXPECT_EQ(data.count(), 1);
    EXPECT_EQ(model.minimum(1), 1.0);
    EXPECT_EQ(model.maximum(1), 1.0);
    EXPECT_EQ(model.maximum(0), 3.0);

    // recompute(false) takes the higher minimum (clamped per class), recompute(true) the lower.
    data.clear();
    model.recompute(false);
    EXPECT_EQ(data.count(), 0);
    EXPECT_EQ(model.minimum(0), 1.5);
    EXPECT_EQ(model.minimum(1), 1.0);
    model.recompute(true);
    EXPECT_EQ(data.count(), 1);
    EXPECT_EQ(model.minimum(0), 1.0);
    EXPECT_EQ(model.minimum(1), 1.0);

    // Unlinked, the other class stays; linking again recomputes with the lower minimum.
    model.setLinked(false);
    model.setMinimum(0, 0.5);
    EXPECT_EQ(model.minimum(1), 1.0);
    model.setLinked(true);
    EXPECT_EQ(model.minimum(0), 0.5);
    EXPECT_EQ(model.minimum(1), 0.5);

    // A maximum below the minimum lowers both, with one signal.
    model.setLinked(false);
    data.clear();
    EXPECT_TRUE(model.setMaximum(1, 0.1));
    EXPECT_EQ(model.minimum(1), 0.1);
    EXPECT_EQ(model.maximum(1), 0.1);
    EXPECT_EQ(data.count(), 1);
    EXPECT_EQ(model.minimum(0), 0.5);

    QSignalSpy colours(&model, &VolumeHeatmapModel::colorChanged);
    model.setMinimumColor(0, model.minimumColor(0));
    model.setMaximumColor(1, 0xFF00FF00u);
    EXPECT_EQ(colours.count(), 1);
    EXPECT_EQ(VolumeHeatmapModel::maximumColor(model.ranges(), 1), 0xFF00FF00u);
}
