#include "tests/common/TestHelpers.h"

#include <QFile>
#include <QTranslator>

#include <gtest/gtest.h>

TEST(Resources, EnglishCatalogueIsCompiledIn)
{
    QTranslator translator;
    EXPECT_TRUE(translator.load(QStringLiteral(":/translations/i18n_en.qm")));
}

TEST(TestSupport, TempDirIsFreshAndWritable)
{
    korvenda::test::TempDir a;
    korvenda::test::TempDir b;
    EXPECT_NE(a.path(), b.path());
    QFile file(a.filePath("probe.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write("x"), 1);
}
