#include "model/HolmvarenProfile.h"

#include "crs/CsHandler.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenTransverseProfile.h"

#include <stdexcept>

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

HolmvarenProfile::Ptr sourceProfile()
{
    auto profile = std::make_shared<HolmvarenProfile>();
    profile->name = QStringLiteral("Line 4");
    profile->setId(4);
    profile->groupId = 7;
    profile->cloudId = 2;
    profile->transverseDistance = 5.0f;
    profile->origin = Eigen::Vector3d(100.0, 200.0, 300.0);
    profile->points3d = std::make_shared<HolmvarenPointCloud>();
    profile->definitionLine = {QPointF(0, 0), QPointF(10, 0)};
    profile->line2d = {QPointF(0, 1), QPointF(10, 2)};
    profile->points2d = {QPointF(1, 1.5)};
    profile->line3d = {Eigen::Vector3d(0, 0, 1), Eigen::Vector3d(10, 0, 2)};
    profile->annotations.push_back({QStringLiteral("pole"), QPointF(3, 4), Eigen::Vector3d(3, 0, 4)});
    profile->rendered = true;
    return profile;
}

TEST(HolmvarenProfileTest, DefaultsOfBothKinds)
{
    HolmvarenProfile profile;
    EXPECT_EQ(profile.name, QStringLiteral("New profile"));
    EXPECT_FALSE(profile.rendered);
    EXPECT_EQ(profile.points3d, nullptr);
    EXPECT_TRUE(profile.line2d.isEmpty());
    EXPECT_TRUE(profile.definitionLine.isEmpty());
    EXPECT_TRUE(profile.points2d.isEmpty());
    EXPECT_TRUE(profile.line3d.empty());
    EXPECT_TRUE(profile.annotations.empty());
    EXPECT_EQ(profile.id(), 0);
    EXPECT_EQ(profile.groupId, 0);
    EXPECT_EQ(profile.cloudId, 0);
    EXPECT_EQ(profile.transverseDistance, -1.0f);
    EXPECT_EQ(profile.origin, Eigen::Vector3d::Zero());
    EXPECT_FALSE(profile.isTransverse());

    HolmvarenTransverseProfile cross;
    EXPECT_EQ(cross.name, QStringLiteral("New profile"));
    EXPECT_TRUE(cross.isTransverse());
    EXPECT_EQ(cross.transverseDistanceLeft, 0.0f);
    EXPECT_EQ(cross.transverseDistanceRight, 0.0f);
    EXPECT_EQ(cross.transverseDistanceStart, 0.0f);
    EXPECT_EQ(cross.transverseDistance, -1.0f);
}

TEST(HolmvarenProfileTest, FromProfileCopiesLinesAndIdsAndSharesTheCloud)
{
    const HolmvarenProfile::Ptr source = sourceProfile();
    const HolmvarenTransverseProfile::Ptr cross = HolmvarenTransverseProfile::fromProfile(source, 2.5f, 3.5f, 10.0f);
    const HolmvarenProfile::Ptr asProfile = cross;
    EXPECT_TRUE(asProfile->isTransverse());
    EXPECT_EQ(cross->name, QStringLiteral("Line 4"));
    EXPECT_EQ(cross->id(), 4);
    EXPECT_EQ(cross->groupId, 7);
    EXPECT_EQ(cross->cloudId, 2);
    EXPECT_EQ(cross->origin, source->origin);
    EXPECT_EQ(cross->definitionLine, source->definitionLine);
    EXPECT_EQ(cross->line2d, source->line2d);
    EXPECT_EQ(cross->points2d, source->points2d);
    EXPECT_EQ(cross->line3d, source->line3d);
    EXPECT_EQ(cross->transverseDistanceLeft, 2.5f);
    EXPECT_EQ(cross->transverseDistanceRight, 3.5f);
    EXPECT_EQ(cross->transverseDistanceStart, 10.0f);
    EXPECT_TRUE(cross->annotations.empty());
    EXPECT_FALSE(cross->rendered);
    EXPECT_EQ(cross->transverseDistance, -1.0f);

    EXPECT_EQ(cross->points3d.get(), source->points3d.get());
    source->points3d->addPoint(PointXYZRGBL(), true);
    EXPECT_EQ(cross->points3d->size(), 1u);
}

TEST(HolmvarenProfileTest, HooksEmitWithFalseAndArgumentLessSignaturesConnect)
{
    HolmvarenProfile profile;
    QSignalSpy model(&profile, qOverload<bool>(&HolmvarenProfile::profileModelChanged));
    QSignalSpy render(&profile, qOverload<bool>(&HolmvarenProfile::profileRenderChanged));
    QSignalSpy modelPlain(&profile, SIGNAL(profileModelChanged()));
    QSignalSpy renderPlain(&profile, SIGNAL(profileRenderChanged()));
    ASSERT_TRUE(modelPlain.isValid());
    ASSERT_TRUE(renderPlain.isValid());

    profile.notifyNameChanged();
    ASSERT_EQ(model.count(), 1);
    EXPECT_FALSE(model.at(0).at(0).toBool());
    EXPECT_EQ(render.count(), 0);

    static_cast<HolmvarenRenderedObject &>(profile).notifyRenderChanged();
    ASSERT_EQ(render.count(), 1);
    EXPECT_FALSE(render.at(0).at(0).toBool());
    EXPECT_EQ(modelPlain.count(), 1);
    EXPECT_EQ(renderPlain.count(), 1);
}

class FakeProfilesFormat : public LoadSaveFormat<std::vector<HolmvarenProfile::Ptr>>
{
public:
    LoadSaveResult save(LoadSaveOptions &options, const std::vector<HolmvarenProfile::Ptr> &profiles) const override
    {
        seenPath = options.fileName;
        seenProgress = options.progress;
        seenCoordinates = options.csHandler;
        seenCount = profiles.size();
        return result;
    }
    LoadSaveResult load(LoadSaveOptions &, std::vector<HolmvarenProfile::Ptr> &) const override { return {}; }

    LoadSaveResult result;
    mutable QString seenPath;
    mutable Approximator::Proxy *seenProgress = reinterpret_cast<Approximator::Proxy *>(1);
    mutable std::shared_ptr<CsHandler> seenCoordinates;
    mutable std::size_t seenCount = 0;
};

TEST(HolmvarenProfileTest, WriteProfilesFileHandsOverACopyAndReturnsTheResult)
{
    auto format = std::make_shared<FakeProfilesFormat>();
    format->result.code = 1;
    format->result.messages = QStringList{QStringLiteral("note")};
    const CsHandler handler(QStringLiteral("ftUS"), 0.3048006096);
    const LoadSaveResult result =
        writeProfilesFile(format, {sourceProfile(), sourceProfile()}, QStringLiteral("/tmp/p.json"), nullptr, handler);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.messages, QStringList{QStringLiteral("note")});
    EXPECT_EQ(format->seenPath, QStringLiteral("/tmp/p.json"));
    EXPECT_EQ(format->seenProgress, nullptr);
    EXPECT_EQ(format->seenCount, 2u);
    ASSERT_NE(format->seenCoordinates, nullptr);
    EXPECT_NE(format->seenCoordinates.get(), &handler);
    EXPECT_EQ(format->seenCoordinates->horizontalUnit().name, QStringLiteral("ftUS"));
}

TEST(HolmvarenProfileTest, WriteProfilesFileThrowsTheJoinedMessagesOnTheErrorBit)
{
    auto format = std::make_shared<FakeProfilesFormat>();
    format->result.code = 4;
    format->result.messages = QStringList{QStringLiteral("first part"), QStringLiteral("second")};
    try {
        writeProfilesFile(format, {}, QStringLiteral("x.json"), nullptr, CsHandler::defaultHandler());
        FAIL() << "no exception";
    } catch (const std::invalid_argument &error) {
        EXPECT_STREQ(error.what(), "first part second");
    }
}

} // namespace
