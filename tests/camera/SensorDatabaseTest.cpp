#include "camera/SensorDatabase.h"

#include "tests/common/TestHelpers.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using korvenda::test::TempDir;

namespace {

TEST(SensorDatabase, LooksUpBySimplifiedMakeAndModel)
{
    EXPECT_EQ(sensorWidthFor("FC6310", "DJI"), 13.2);
    EXPECT_TRUE(std::isnan(sensorWidthFor("FC6310", "dji")));
    EXPECT_EQ(sensorWidthFor("Canon   EOS 5D  Mark III", "  Canon "), 36.0);
    EXPECT_TRUE(std::isnan(sensorWidthFor("FC6310", "")));
    EXPECT_EQ(sensorWidthFor("FC300S", "DJI"), 6.17);
    EXPECT_EQ(sensorWidthFor("FinePixS1Pro", "FUJIFILM"), 23.3);
    EXPECT_EQ(sensorWidthFor("NIKON D200", "NIKON CORPORATION"), 23.6);
    EXPECT_EQ(sensorWidthFor("KODAK EASYSHARE C653 ZOOM DIGITAL CAMER", "EASTMAN KODAK COMPANY"), 5.76);
}

TEST(SensorDatabase, SettersStoreUnderTheKey)
{
    EXPECT_TRUE(std::isnan(focalLengthFor("Test Model", "Test Make")));
    setFocalLengthFor("Test Model", "Test Make", 8.8);
    EXPECT_EQ(focalLengthFor("Test  Model", "Test Make "), 8.8);
    setSensorWidthFor("Test Model", "Test Make", 7.5);
    EXPECT_EQ(sensorWidthFor("Test Model", "Test Make"), 7.5);
}

TEST(SensorDatabase, ShippedFileParses)
{
    QFile file(":clist");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    int lines = 0;
    while (!file.atEnd()) {
        const QList<QByteArray> parts = file.readLine().trimmed().split('#');
        ASSERT_EQ(parts.size(), 2);
        bool ok = false;
        const double width = parts[1].toDouble(&ok);
        EXPECT_TRUE(ok && width >= 3.0 && width <= 36.0) << parts[0].toStdString();
        ++lines;
    }
    EXPECT_GT(lines, 50);
}

TEST(SensorDatabase, BadFilesAbortTheLoadWithTheLine)
{
    TempDir dir;
    const auto load = [&dir](const QByteArray &content) {
        QFile file(dir.filePath("db"));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(content);
        file.close();
        loadSensorDatabase(dir.filePath("db"));
    };
    try {
        load("Good Camera#5\nNo width here\nLater Camera#6\n");
        FAIL() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Can't parse file, error parsing EXIF database (No width here)");
    }
    EXPECT_EQ(sensorWidthFor("Camera", "Good"), 5.0);
    EXPECT_TRUE(std::isnan(sensorWidthFor("Camera", "Later")));
    EXPECT_THROW(load("A B#1#2\n"), std::runtime_error);
    load("Odd Camera#wide\n");
    EXPECT_EQ(sensorWidthFor("Camera", "Odd"), 0.0);
    try {
        loadSensorDatabase(dir.filePath("missing"));
        FAIL() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Can't open file, error opening EXIF database");
    }
}

} // namespace
