#include "camera/mvg/cameras/PinholeIntrinsic.h"
#include "camera/mvg/sfm/Features_Provider.h"
#include "camera/mvg/sfm/Matches_Provider.h"
#include "camera/mvg/sfm/SfM_Filters.h"

#include <gtest/gtest.h>

using namespace mvg;

TEST(SfmFiltersTest, ValidViewsNeedAPoseAndAnIntrinsicInTheScene)
{
    sfm::SfM_Data scene;
    scene.intrinsics[0] = std::make_shared<cameras::Pinhole_Intrinsic>(10, 10, 5.0, 5.0, 5.0);
    scene.poses[3] = geometry::Pose3();
    scene.views[1] = std::make_shared<sfm::View>("a", 1, 0, 3);
    scene.views[2] = std::make_shared<sfm::View>("b", 2, 0, UndefinedIndexT);
    scene.views[4] = std::make_shared<sfm::View>("c", 4, 7, 3); // intrinsic not in the scene
    scene.views[5] = std::make_shared<sfm::View>("d", 5, 0, 9); // pose not in the scene
    scene.views[6] = std::make_shared<sfm::View>("e", 6, 0, 3);
    EXPECT_EQ(sfm::Get_Valid_Views(scene), (std::set<IndexT>{1, 6}));
}

TEST(SfmFiltersTest, KeepsPairsWithBothViewsReferenced)
{
    sfm::Matches_Provider provider;
    for (const Pair pair : {Pair(1, 6), Pair(6, 1), Pair(1, 2), Pair(2, 6), Pair(4, 5)})
        provider.pairWise_matches_[pair] = {matching::IndMatch(0, 0)};
    EXPECT_EQ(provider.getPairs().size(), 5u);
    sfm::KeepOnlyReferencedElement({1, 6}, provider.pairWise_matches_);
    EXPECT_EQ(provider.getPairs(), (Pair_Set{{1, 6}, {6, 1}}));
    sfm::KeepOnlyReferencedElement({}, provider.pairWise_matches_);
    EXPECT_TRUE(provider.pairWise_matches_.empty());
}

TEST(SfmFiltersTest, FeaturesProviderRefusesAnUnknownView)
{
    sfm::Features_Provider features;
    features.feats_per_view[2] = {features::SIOPointFeature(1.0f, 2.0f, 3.0f, 0.5f)};
    EXPECT_EQ(features.getFeatures(2).at(0).scale(), 3.0f);
    EXPECT_THROW(features.getFeatures(3), std::out_of_range);
}
