#include "dense/DenseReconstructionAlgorithm.h"
#include "dense/DenseReconstructionOptionsNURVO.h"
#include "dense/DepthmapSplit.h"

#include "core/Approximator.h"
#include "model/HolmvarenPointCloud.h"
#include "tests/common/TestHelpers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QVariant>

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace {

using korvenda::test::TempDir;

// Writes one file into the working folder and returns an empty cloud.
class FakeAlgorithm : public DenseReconstructionAlgorithm
{
public:
    explicit FakeAlgorithm(const QDir &folder)
        : DenseReconstructionAlgorithm(nullptr, std::make_shared<DenseReconstructionOptionsNURVO>(2), folder)
    {
    }
    std::shared_ptr<HolmvarenPointCloud> run(Approximator::Proxy &proxy) override
    {
        proxy.checkPoint();
        sawEmptyFolder = workingFolder.exists() && workingFolder.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot);
        QFile file(workingFolder.filePath("engine.bin"));
        file.open(QIODevice::WriteOnly);
        if (fail)
            throw std::runtime_error("engine failed");
        return std::make_shared<HolmvarenPointCloud>();
    }
    bool sawEmptyFolder = false;
    bool fail = false;
};

TEST(DenseReconstructionTest, CleansTheFolderAroundTheEngineAndNamesTheCloud)
{
    TempDir dir;
    const QDir folder(dir.filePath("Kvproject/temp/pc"));
    korvenda::test::writeFile(folder.filePath("old/leftover.bin"), "x");
    FakeAlgorithm algorithm(folder);
    Approximator::Run run;
    const QDateTime before = QDateTime::currentDateTime();
    const auto cloud = runDenseReconstruction(algorithm, run.root());
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_TRUE(algorithm.sawEmptyFolder);
    EXPECT_TRUE(folder.exists());
    EXPECT_TRUE(folder.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot));
    ASSERT_TRUE(cloud);
    EXPECT_TRUE(cloud->name == denseCloudName(before) || cloud->name == denseCloudName(after)) << cloud->name.toStdString();
    EXPECT_EQ(denseCloudName(QDateTime(QDate(2025, 3, 3), QTime(14, 5, 9))), "PointCloud_2025_03_03-14_05_09");

    // A failing engine keeps its files until the next run.
    algorithm.fail = true;
    Approximator::Run second;
    EXPECT_THROW(runDenseReconstruction(algorithm, second.root()), std::runtime_error);
    EXPECT_TRUE(QFile::exists(folder.filePath("engine.bin")));

    // A folder under a regular file cannot be made: nothing else happens.
    korvenda::test::writeFile(dir.filePath("file"), "x");
    FakeAlgorithm blocked(QDir(dir.filePath("file/pc")));
    Approximator::Run third;
    try {
        runDenseReconstruction(blocked, third.root());
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QCoreApplication::translate("HolReconstruction", "failed_cleaning_working_folder"));
        EXPECT_EQ(QString::fromUtf8(e.what()), "Failed cleaning working folder");
    }
    EXPECT_FALSE(third.root().castDone());
}

TEST(DenseReconstructionTest, LevelsAndTheirScales)
{
    const float scales[] = {0.f, 0.5f, 1.f, 1.5f, 2.f, 4.f};
    for (int level = 0; level <= 5; ++level)
        EXPECT_EQ(DenseReconstructionOptionsNURVO(level).levelScale(), scales[level]) << level;
    for (int level : {-1, 6})
        EXPECT_THROW(DenseReconstructionOptionsNURVO(level).levelScale(), std::runtime_error) << level;

    const DenseReconstructionOptionsNURVO options(3);
    EXPECT_EQ(options.threads, 0);
    EXPECT_EQ(options.hostMemoryBudget, defaultHostMemoryBudget());
    EXPECT_GT(options.hostMemoryBudget, 0u);
    EXPECT_FLOAT_EQ(options.fusionMaxAngleError, 0.7853982f);

    const int type = registerDenseReconstructionLevel();
    EXPECT_EQ(QMetaType::type("DenseReconstructionOptions::Level"), type);
    const QVariant value = QVariant::fromValue(DenseReconstructionOptions::Medium);
    EXPECT_EQ(value.value<DenseReconstructionOptions::Level>(), DenseReconstructionOptions::Medium);
}

TEST(DepthmapSplitTest, Arithmetic)
{
    EXPECT_EQ(deviceMemoryBudget(8589934592ull), 6442450944ull);
    EXPECT_EQ(deviceMemoryBudget(std::numeric_limits<std::uint64_t>::max()),
              std::numeric_limits<std::uint64_t>::max());

    // Level 2 (scale 1) on 6000 x 4000: the (1, 1) reference view is 3000 x 2000.
    EXPECT_EQ(tileWorkingSize(6000, 1, 1.f), 3000);
    EXPECT_EQ(tileWorkingSize(4000, 1, 1.f), 2000);
    EXPECT_EQ(tileWorkingSize(10, 3, 4.f), 1);
    EXPECT_EQ(tileWorkingSize(0, 1, 0.f), 1);
    const std::vector<SplitViewSize> views = {{6000, 4000, 6000, 4000}, {100, 100, 0, 0}};
    const std::uint64_t gpu = 348ull * 3000 * 2000 + 84ull * 3000 * 2000 + 88ull * 4 * 3000;
    EXPECT_EQ(splitEstimate(views, 1, 1, 1.f, 4, false), gpu);
    EXPECT_EQ(splitEstimate(views, 1, 1, 1.f, 4, true), 348ull * 3000 * 2000 + 252ull * 3000 * 2000);

    // An estimate equal to the budget is refused; the next candidate is taken.
    EXPECT_EQ(chooseSplit(views, 1.f, 4, gpu, false), std::make_pair(1, 2));
    EXPECT_EQ(chooseSplit(views, 1.f, 4, gpu + 1, false), std::make_pair(1, 1));
    // A small host budget: (1, 2) fits where (1, 1) does not.
    const std::uint64_t half = splitEstimate(views, 1, 2, 1.f, 4, true);
    EXPECT_EQ(chooseSplit(views, 1.f, 4, half + 1, true), std::make_pair(1, 2));
    EXPECT_EQ(chooseSplit(views, 1.f, 4, 1, true), std::make_pair(3, 3));
    EXPECT_EQ(chooseSplit(views, 1.f, 4, std::numeric_limits<std::uint64_t>::max(), false), std::make_pair(1, 1));
}

} // namespace
