#include "model/ProfileTextExport.h"

#include "tests/common/TestHelpers.h"
#include "model/HolmvarenTransverseProfile.h"

#include <stdexcept>

#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using korvenda::test::TempDir;

HolmvarenProfile::Ptr longitudinal(const QString &name, int id, int cloudId = 0, double originZ = 0.0)
{
    auto profile = std::make_shared<HolmvarenProfile>();
    profile->name = name;
    profile->setId(id);
    profile->cloudId = cloudId;
    profile->origin = Eigen::Vector3d(5.0, 6.0, originZ);
    return profile;
}

HolmvarenProfile::Ptr transverse(int id, float start, float left, double originZ, int cloudId = 0)
{
    auto profile = std::make_shared<HolmvarenTransverseProfile>();
    profile->setId(id);
    profile->transverseDistanceStart = start;
    profile->transverseDistanceLeft = left;
    profile->origin = Eigen::Vector3d(0.0, 0.0, originZ);
    profile->cloudId = cloudId;
    return profile;
}

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing>");
    return QString::fromUtf8(file.readAll());
}

TEST(ProfileTextExportTest, WritesExactPointLinesAndHeaders)
{
    TempDir dir;
    HolmvarenProfile::Ptr main = longitudinal(QStringLiteral("Profile 1"), 3, 0, 100.0);
    main->line2d = {QPointF(12.5, 1.25), QPointF(-3.0, -0.0004)};
    main->points2d = {QPointF(99, 99)};
    HolmvarenProfile::Ptr second = transverse(3, 10.0f, 4.0f, 50.0, 9);
    second->line2d = {QPointF(1.0, 2.0)};
    HolmvarenProfile::Ptr first = transverse(3, 12.5f, 2.0f, 60.0, 34);
    first->line2d = {QPointF(2.0, 0.5), QPointF(4.0, 1.0)};
    HolmvarenProfile::Ptr atZero = transverse(3, 0.0f, 0.0f, 0.0, 35);

    exportProfilesLngQue(dir.filePath(QStringLiteral("out.dat")), {second, main, first, atZero});

    EXPECT_EQ(readText(dir.filePath(QStringLiteral("out.lng"))),
              QStringLiteral("Profile 1\n"
                             "         12.500         101.250     001\n"
                             "         -3.000         100.000     001\n"));
    // Cross-sections in input order, station offset by the left width, own origin and code.
    EXPECT_EQ(readText(dir.filePath(QStringLiteral("out.que"))),
              QStringLiteral("Profile 1+10.00\n"
                             "         -3.000          52.000     00a\n"
                             "Profile 1+12.50\n"
                             "          0.000          60.500     00z\n"
                             "          2.000          61.000     00z\n"
                             "Profile 1+0.00\n"));
}

TEST(ProfileTextExportTest, NumbersIgnoreTheLocaleAndLongNumbersStayWhole)
{
    TempDir dir;
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    HolmvarenProfile::Ptr main = longitudinal(QStringLiteral("P"), 1, 8);
    main->line2d = {QPointF(1234567.5, 0.125), QPointF(123456789012.0, 0.0)};
    exportProfilesLngQue(dir.filePath(QStringLiteral("out")), {main});
    QLocale::setDefault(previous);
    EXPECT_EQ(readText(dir.filePath(QStringLiteral("out.lng"))),
              QStringLiteral("P\n"
                             "    1234567.500           0.125     009\n"
                             "123456789012.000           0.000     009\n"));
}

TEST(ProfileTextExportTest, RepeatedNamesGetTheFirstFreeNumber)
{
    TempDir dir;
    exportProfilesLngQue(dir.filePath(QStringLiteral("n.txt")),
                         {longitudinal(QStringLiteral("P (1)"), 4), longitudinal(QStringLiteral("P"), 2),
                          longitudinal(QStringLiteral("P"), 1), longitudinal(QStringLiteral("P"), 3),
                          longitudinal(QStringLiteral("p"), 5)});
    EXPECT_EQ(readText(dir.filePath(QStringLiteral("n.lng"))), QStringLiteral("P\nP (1)\nP (2)\nP (1) (1)\np\n"));
}

TEST(ProfileTextExportTest, CrossSectionsNeedTheirLongitudinalProfile)
{
    TempDir dir;
    HolmvarenProfile::Ptr replaced = longitudinal(QStringLiteral("old"), 1);
    HolmvarenProfile::Ptr main = longitudinal(QStringLiteral("new"), 1, -1);
    main->line2d = {QPointF(0.0, 0.0)};
    exportProfilesLngQue(dir.filePath(QStringLiteral("g.x")),
                         {transverse(2, 5.0f, 0.0f, 0.0), replaced, transverse(1, 5.0f, 0.0f, 0.0), main});
    // The last longitudinal profile of an id wins; a negative cloud id uses its absolute value.
    EXPECT_EQ(readText(dir.filePath(QStringLiteral("g.lng"))),
              QStringLiteral("new\n          0.000           0.000     002\n"));
    EXPECT_EQ(readText(dir.filePath(QStringLiteral("g.que"))), QStringLiteral("new+5.00\n"));
}

TEST(ProfileTextExportTest, EmptyInputTruncatesBothFiles)
{
    TempDir dir;
    for (const QString &name : {QStringLiteral("e.lng"), QStringLiteral("e.que")}) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old content");
    }
    exportProfilesLngQue(dir.filePath(QStringLiteral("e.lng")), {transverse(1, 0.0f, 0.0f, 0.0)});
    EXPECT_EQ(readText(dir.filePath(QStringLiteral("e.lng"))), QString());
    EXPECT_EQ(readText(dir.filePath(QStringLiteral("e.que"))), QString());
}

TEST(ProfileTextExportTest, UnopenableFileThrowsWithItsPath)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/out.txt"));
    try {
        exportProfilesLngQue(path, {});
        FAIL() << "no exception";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("Can't open file ") + dir.filePath("missing/out.lng"));
    }
}

TEST(ProfileTextExportTest, FullDiskIsReported)
{
    if (!QFile::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "/dev/full missing";
    TempDir dir;
    const QString lng = dir.filePath(QStringLiteral("full.lng"));
    ASSERT_EQ(symlink("/dev/full", lng.toLocal8Bit().constData()), 0);
    HolmvarenProfile::Ptr main = longitudinal(QStringLiteral("P"), 1);
    main->line2d = {QPointF(0.0, 0.0)};
    try {
        exportProfilesLngQue(dir.filePath(QStringLiteral("full.txt")), {main});
        FAIL() << "no exception";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), QStringLiteral("Can't write file ") + lng);
    }
}

} // namespace
