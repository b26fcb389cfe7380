#include "io/formats/CL3LoadSaveFormat.h"

#include "tests/common/TestHelpers.h"
#include "tests/io/formats/FormatTestSupport.h"

#include <QDate>

#include <gtest/gtest.h>


namespace {

using namespace korvenda::test;

HolmvarenPointCloud::Ptr threePoints()
{
    return makeCloud<HolmvarenPointCloud>({500000, 5000000, 300},
                                          {pointAt(0, 0, 0, 10, 20, 30), pointAt(1.5f, 2, 3, 40, 50, 60),
                                           pointAt(-1, -2, -3.25f, 70, 80, 90)});
}

LoadSaveResult loadInto(const QString &path, HolmvarenPointCloud::Ptr &cloud)
{
    LoadSaveResult result;
    cloud = loadWith<CL3LoadSaveFormat, HolmvarenPointCloud>(path, &result);
    return result;
}

TEST(Cl3Format, FilesHaveTheirExactSizeAndHeader)
{
    TempDir dir;
    const QString path = dir.filePath("c.cl3");
    LoadSaveOptions options = optionsFor(path);
    ASSERT_EQ(CL3LoadSaveFormat().save(options, *threePoints()).code, 1);
    const QByteArray file = readFile(path);
    ASSERT_EQ(file.size(), 213);
    EXPECT_EQ(file.left(8), QByteArray("CL3_0.7\0", 8));
    EXPECT_EQ(file.mid(32, 9), QByteArray("Korvenda\0", 9));
    EXPECT_EQ(file.mid(44, 8), "4.2.4.2.");
    EXPECT_EQ(file.mid(52, 7), QByteArray("000001\0", 7));
    EXPECT_EQ(file.mid(64, 8), QDate::currentDate().toString("yyyyMMdd").toLatin1());
    EXPECT_EQ(file.mid(78, 32), QByteArray(32, '\0'));
    EXPECT_EQ(file.mid(110, 10), QByteArray("\1\0\0\0\1\3\0\0\0\0", 10));
    EXPECT_EQ(valueAt<double>(file, 120 + 31), 500001.5);
    EXPECT_EQ(file.mid(120 + 31 + 24, 7), QByteArray("\0\0\x80\x3f\x28\x32\x3c", 7)); // 1.0f, 40 50 60

    CL3LoadSaveFormat plain;
    plain.colors = false;
    ASSERT_EQ(plain.save(options, *threePoints()).code, 1);
    EXPECT_EQ(readFile(path).size(), 204);
    ASSERT_EQ(plain.save(options, HolmvarenPointCloud()).code, 1);
    EXPECT_EQ(readFile(path).size(), 120);
}

TEST(Cl3Format, RoundTripInFeetKeepsMetres)
{
    TempDir dir;
    const QString path = dir.filePath("c.cl3");
    const CsHandler feet(QStringLiteral("ft"), 0.3048);
    LoadSaveOptions options = optionsFor(path, nullptr, feet);
    ASSERT_EQ(CL3LoadSaveFormat().save(options, *threePoints()).code, 1);
    EXPECT_DOUBLE_EQ(valueAt<double>(readFile(path), 120), 500000 / 0.3048);
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    ASSERT_EQ(CL3LoadSaveFormat().load(options, cloud).code, 1);
    cloud->resetHistory();
    ASSERT_EQ(cloud->size(), 3u);
    EXPECT_NEAR(cloud->origin().x, 500000, 1e-6);
    EXPECT_NEAR(cloud->point(2).z, -3.25f, 1e-5);
    EXPECT_EQ(cloud->point(1).green, 50);
    EXPECT_EQ(cloud->point(1).alpha, 255);
}

TEST(Cl3Format, ForeignAndDamagedFiles)
{
    TempDir dir;
    const QString path = dir.filePath("c.cl3");
    LoadSaveOptions options = optionsFor(path);
    ASSERT_EQ(CL3LoadSaveFormat().save(options, *threePoints()).code, 1);
    const QByteArray good = readFile(path);
    HolmvarenPointCloud::Ptr cloud;

    // Two blocks: the second block's points are relative to the file's first point.
    QByteArray twoBlocks = good;
    twoBlocks[114] = 2;
    twoBlocks += QByteArray("\1\0\0\0\0", 5) + good.mid(120, 31);
    writeFile(path, twoBlocks);
    ASSERT_EQ(loadInto(path, cloud).code, 1);
    ASSERT_EQ(cloud->size(), 4u);
    EXPECT_EQ(cloud->point(3).x, 0.0f);

    // Colour flag 2 counts as none: 28-byte points, opaque black.
    QByteArray flagTwo = good.left(120);
    flagTwo[110] = 2;
    flagTwo += good.mid(120, 28);
    flagTwo[119 - 4] = 1; // one point in the block
    writeFile(path, flagTwo);
    ASSERT_EQ(loadInto(path, cloud).code, 1);
    ASSERT_EQ(cloud->size(), 1u);
    EXPECT_EQ(cloud->point(0).red, 0);

    // Version text padded with blanks loads; another version does not.
    QByteArray padded = good;
    padded.replace(7, 3, "   ");
    writeFile(path, padded);
    EXPECT_EQ(loadInto(path, cloud).code, 1);
    QByteArray other = good;
    other[6] = '8';
    writeFile(path, other);
    LoadSaveResult result = loadInto(path, cloud);
    EXPECT_EQ(result.messages, QStringList{"Error loading CL3 point cloud - unsupported version"});
    EXPECT_EQ(cloud->size(), 0u);

    // Cut inside a point, or a garbage point count: parse error, no invented points.
    for (const QByteArray &damaged : {good.left(200), good.left(117), [&] {
             QByteArray huge = good;
             huge.replace(115, 4, "\xff\xff\xff\x7f");
             return huge;
         }()}) {
        writeFile(path, damaged);
        result = loadInto(path, cloud);
        EXPECT_EQ(result.messages, QStringList{"Error loading CL3 point cloud - parse error"}) << damaged.size();
    }

    // A file that declares more blocks than it holds is damaged too.
    QByteArray missingBlock = good;
    missingBlock[114] = 3;
    writeFile(path, missingBlock);
    EXPECT_EQ(loadInto(path, cloud).code, 4);
}

} // namespace
