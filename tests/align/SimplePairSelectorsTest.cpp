#include "align/pairs/PairwisePairSelector.h"
#include "align/pairs/SequentialPairSelector.h"
#include "model/HolmvarenImageSet.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace {

using PairList = AbstractPairSelector::PairList;

struct ViewSpec
{
    unsigned long id;
    QString path;
    Bundle::Id intrinsic = 0;
    bool enabled = true;
    std::optional<QDateTime> original = std::nullopt; // nullopt: no metadata tags at all
    QDateTime change = {};
};

QDateTime at(int second)
{
    return QDateTime(QDate(2024, 5, 1), QTime(10, 0, second), Qt::UTC);
}

std::shared_ptr<HolmvarenImageSet> imageSetOf(const std::vector<ViewSpec> &specs)
{
    auto set = std::make_shared<HolmvarenImageSet>();
    for (const auto &spec : specs) {
        Bundle::View view;
        view.image_path = spec.path;
        view.id_view = spec.id;
        view.id_pose = spec.id;
        view.id_intrinsic = spec.intrinsic;
        set->bundle()->views[spec.id] = view;
    }
    set->syncMetadata();
    for (const auto &spec : specs) {
        auto record = set->imageMetadata(spec.id);
        record->setEnabled(spec.enabled);
        if (spec.original || spec.change.isValid()) {
            BundleMetadataTags tags;
            tags.original_datetime = spec.original.value_or(QDateTime());
            tags.change_datetime = spec.change;
            record->info() = tags;
        }
    }
    return set;
}

PairList sequentialPairs(const std::vector<ViewSpec> &specs, unsigned long neighbours)
{
    SequentialPairSelector selector;
    selector.setNeighbours(neighbours);
    return selector.getPairs(imageSetOf(specs).get(), nullptr);
}

} // namespace

TEST(PairwisePairSelector, EnabledImagesInAscendingOrder)
{
    const auto set = imageSetOf({{9, "i.jpg"}, {3, "c.jpg"}, {4, "d.jpg", 0, false}, {8, "h.jpg"}, {5, "e.jpg"}});
    const PairList expected{{3, 5}, {3, 8}, {3, 9}, {5, 8}, {5, 9}, {8, 9}};
    EXPECT_EQ(PairwisePairSelector().getPairs(set.get(), nullptr), expected);
}

TEST(PairSelectors, FewerThanTwoEnabledImagesGiveNoPair)
{
    const std::vector<std::vector<ViewSpec>> cases{
        {},
        {{0, "a.jpg"}},
        {{0, "a.jpg"}, {1, "b.jpg", 0, false}},
        {{0, "a.jpg", 0, false}, {1, "b.jpg", 1, false}},
    };
    for (const auto &specs : cases) {
        const auto set = imageSetOf(specs);
        EXPECT_TRUE(PairwisePairSelector().getPairs(set.get(), nullptr).empty()) << specs.size() << " views";
        EXPECT_TRUE(SequentialPairSelector().getPairs(set.get(), nullptr).empty()) << specs.size() << " views";
    }
}

TEST(PairSelectors, ImageWithoutRecordThrows)
{
    auto set = imageSetOf({{0, "a.jpg"}});
    Bundle::View orphan;
    orphan.id_view = 1;
    set->bundle()->views[1] = orphan;
    EXPECT_THROW(PairwisePairSelector().getPairs(set.get(), nullptr), std::out_of_range);
    EXPECT_THROW(SequentialPairSelector().getPairs(set.get(), nullptr), std::out_of_range);
}

TEST(SequentialPairSelector, DefaultsToTenNeighbours)
{
    EXPECT_EQ(SequentialPairSelector().neighbours(), 10u);
}

TEST(SequentialPairSelector, SixTimedImagesWithTwoNeighbours)
{
    // View ids and paths deliberately out of capture order: a=20, b=11, c=35, d=2, e=7, f=14.
    const std::vector<ViewSpec> specs{
        {2, "z4.jpg", 0, true, at(4)},  {7, "a5.jpg", 0, true, at(5)},  {11, "q2.jpg", 0, true, at(2)},
        {14, "b6.jpg", 0, true, at(6)}, {20, "y1.jpg", 0, true, at(1)}, {35, "c3.jpg", 0, true, at(3)},
    };
    const PairList expected{{20, 11}, {20, 35}, {11, 35}, {11, 2}, {35, 2}, {35, 7}, {2, 7}, {2, 14}, {7, 14}};
    EXPECT_EQ(sequentialPairs(specs, 2), expected);
}

TEST(SequentialPairSelector, LargeNeighbourCountGivesAllPairsOfTheGroup)
{
    const std::vector<ViewSpec> specs{{0, "a1.jpg"}, {1, "a2.jpg"}, {2, "a3.jpg"}, {3, "a4.jpg"}};
    const PairList expected{{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    for (unsigned long k : {3ul, 4ul, 1000ul, std::numeric_limits<unsigned long>::max()})
        EXPECT_EQ(sequentialPairs(specs, k), expected) << "k = " << k;
}

TEST(SequentialPairSelector, CaptureOrderRules)
{
    struct Case
    {
        const char *name;
        std::vector<ViewSpec> specs;
        PairList expected; // neighbour count 1: the chain of the capture order
    };
    const std::vector<Case> cases{
        {"change time used when the original time is invalid",
         {{0, "a.jpg", 0, true, at(10)}, {1, "b.jpg", 0, true, QDateTime(), at(5)}, {2, "c.jpg", 0, true, at(7)}},
         {{1, 2}, {2, 0}}},
        {"original time wins over change time",
         {{0, "a.jpg", 0, true, at(10), at(1)}, {1, "b.jpg", 0, true, at(5), at(20)}},
         {{1, 0}}},
        {"untimed images after timed ones, in natural path order",
         {{0, "img10.jpg"}, {1, "img2.jpg"}, {2, "zz.jpg", 0, true, at(30)}, {3, "img1.jpg"},
          {4, "late.jpg", 0, true, QDateTime()}},
         {{2, 3}, {3, 1}, {1, 0}, {0, 4}}},
        {"equal times by natural path order, then view id",
         {{5, "p10.jpg", 0, true, at(1)}, {4, "p9.jpg", 0, true, at(1)}, {9, "same.jpg"}, {8, "same.jpg"}},
         {{4, 5}, {5, 8}, {8, 9}}},
        {"disabled images are left out of the chain",
         {{0, "a1.jpg"}, {1, "a2.jpg", 0, false}, {2, "a3.jpg"}},
         {{0, 2}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sequentialPairs(c.specs, 1), c.expected) << c.name;
}

TEST(SequentialPairSelector, TwoCamerasPairEveryImageAcross)
{
    // Camera 7 (3 images) before camera 9 (2 images) by intrinsic id, whatever the view ids.
    const std::vector<ViewSpec> specs{
        {0, "b1.jpg", 9}, {1, "b2.jpg", 9}, {2, "a3.jpg", 7}, {3, "a1.jpg", 7}, {4, "a2.jpg", 7},
    };
    const PairList expected{{3, 4}, {4, 2},                                 // camera 7, neighbours
                            {3, 0}, {3, 1}, {4, 0}, {4, 1}, {2, 0}, {2, 1}, // across
                            {0, 1}};                                        // camera 9
    EXPECT_EQ(sequentialPairs(specs, 1), expected);
}

TEST(SequentialPairSelector, SelectorServesSeveralRuns)
{
    const auto set = imageSetOf({{0, "a1.jpg"}, {1, "a2.jpg"}, {2, "a3.jpg"}});
    SequentialPairSelector selector;
    selector.setNeighbours(1);
    const PairList first = selector.getPairs(set.get(), nullptr);
    EXPECT_EQ(selector.getPairs(set.get(), nullptr), first);
    EXPECT_EQ(selector.neighbours(), 1u);
}
