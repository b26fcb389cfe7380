#include "io/import/DsvImporter.h"

#include "core/Approximator.h"
#include "tests/io/import/ImportTestSupport.h"

#include <QMetaEnum>
#include <QPointF>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

using korvenda::test::TempDir;
using korvenda::test::writeTextFile;

namespace {

// A concrete reader: its import hands every line to a settable handler.
class TestDsvImporter : public DsvImporter
{
public:
    bool canImport() const override { return true; }
    ImportStatus import(Approximator::Proxy &proxy, HolmvarenCRS *) const override
    {
        return readLines(handler, &proxy);
    }

    LineHandler handler;
};

struct SplitCase
{
    const char *name;
    QVariant delimiter;
    bool asOne;
    QString line;
    QStringList fields;
};

const QRegularExpression whiteSpace(QStringLiteral("\\s"));

} // namespace

TEST(DsvImporter, SplitsLinesByDelimiterAndFlag)
{
    const SplitCase cases[] = {
        {"text keeps empty fields", QStringLiteral(";"), false, ";a;;b;", {"", "a", "", "b", ""}},
        {"text skips empty fields", QStringLiteral(";"), true, ";a;;b;", {"a", "b"}},
        {"text ignores letter case", QStringLiteral("x"), false, "1X2x3", {"1", "2", "3"}},
        {"white space as one", whiteSpace, true, "  1.0 \t2.0   3.0", {"1.0", "2.0", "3.0"}},
        {"white space kept", whiteSpace, false, "  1.0 \t2.0   3.0", {"", "", "1.0", "", "2.0", "", "", "3.0"}},
        {"blank line gives no field", whiteSpace, true, "   ", {}},
        {"no-break space is no delimiter", whiteSpace, true, QStringLiteral("a\u00a0b\vc\fd\re"),
         {QStringLiteral("a\u00a0b"), "c", "d", "e"}},
        {"pattern other than white space", QRegularExpression(QStringLiteral("[,|]")), false, "1,2|3,", {"1", "2", "3", ""}},
        {"pattern is case-sensitive", QRegularExpression(QStringLiteral("x")), false, "1X2x3", {"1X2", "3"}},
        {"fields are not trimmed", QStringLiteral(","), false, " a , b", {" a ", " b"}},
    };
    for (const auto &c : cases) {
        TestDsvImporter importer;
        ASSERT_TRUE(importer.setDelimiter(c.delimiter)) << c.name;
        importer.setConsecutiveDelimitersAsOne(c.asOne);
        EXPECT_EQ(importer.getSplitter()(c.line), c.fields) << c.name;
    }
}

TEST(DsvImporter, WhiteSpaceFastPathMatchesThePattern)
{
    // The "\s" splitter takes its own path; it must agree with PCRE's.
    const QString lines[] = {"", " ", "a", "a b", "\ta\t\tb ", " \v\f\r", "1.0  2.0\t3", QStringLiteral("x\u2003y")};
    for (const auto behavior : {Qt::KeepEmptyParts, Qt::SkipEmptyParts})
        for (const QString &line : lines)
            EXPECT_EQ(splitByRegularExpression(whiteSpace, behavior)(line), line.split(whiteSpace, behavior))
                << line.toStdString();
}

TEST(DsvImporter, ReadsPreviewAndDataLines)
{
    TempDir dir;
    QString text;
    for (int i = 0; i < 20; ++i)
        text += QStringLiteral("# comment %1\n").arg(i);
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("%1;%2\r\n").arg(i).arg(i * 2);
    const QString path = writeTextFile(dir, "sixty.txt", text);

    TestDsvImporter importer;
    QSignalSpy data(&importer, &DsvImporter::dataChanged);
    QSignalSpy columns(&importer, &DsvImporter::numberOfColumnsChanged);
    EXPECT_TRUE(importer.setFileName(path));
    EXPECT_EQ(data.count(), 1);
    ASSERT_EQ(importer.previewLines().size(), 30);
    EXPECT_EQ(importer.previewLines().front(), "0;0");
    EXPECT_EQ(importer.numberOfColumns(), 2);
    ASSERT_EQ(columns.count(), 1);

    const auto rows = importer.readData(DsvImporter::PreviewLineCount);
    ASSERT_EQ(rows.size(), 30);
    EXPECT_EQ(rows.back(), (QStringList{"29", "58"}));

    // The same path again reads nothing and emits nothing.
    EXPECT_FALSE(importer.setFileName(path));
    EXPECT_EQ(data.count(), 1);
}

TEST(DsvImporter, SkipsOnlyEmptyLinesAndLeadingHashes)
{
    TempDir dir;
    const QString path = writeTextFile(dir, "mixed.txt", "#a\n\n #b\n   \nc#d\n");
    TestDsvImporter importer;
    importer.setFileName(path);
    importer.setRegexDelimiter(whiteSpace);
    importer.setConsecutiveDelimitersAsOne(true);
    EXPECT_EQ(importer.readData(10), (QList<QStringList>{{"#b"}, {}, {"c#d"}}));

    const QString comments = writeTextFile(dir, "comments.txt", "# only\n\n#\n");
    importer.setFileName(comments);
    importer.handler = [](const QStringList &) { return DsvImporter::Success; };
    EXPECT_EQ(runImporter(importer, nullptr), DsvImporter::Empty);
}

TEST(DsvImporter, CombinesLineResultsByOr)
{
    TempDir dir;
    const QString path = writeTextFile(dir, "lines.txt", "ok\nbad\nok\nnone\n");
    const auto statusOf = [](const QString &result) {
        if (result == "Success")
            return DsvImporter::Success;
        return result == "Error" ? DsvImporter::Error : DsvImporter::Empty;
    };
    const struct
    {
        const char *ok;
        const char *bad;
        DsvImporter::ImportStatus expected;
    } cases[] = {
        {"Success", "Error", DsvImporter::Success_Partial},
        {"Success", "Success", DsvImporter::Success},
        {"Error", "Error", DsvImporter::Error},
        {"Empty", "Empty", DsvImporter::Empty},
        {"Empty", "Error", DsvImporter::Error},
    };
    for (const auto &c : cases) {
        TestDsvImporter importer;
        importer.setFileName(path);
        importer.handler = [&](const QStringList &fields) {
            if (fields.value(0) == "ok")
                return statusOf(c.ok);
            if (fields.value(0) == "bad")
                return statusOf(c.bad);
            return DsvImporter::Empty;
        };
        EXPECT_EQ(runImporter(importer, nullptr), c.expected) << c.ok << " " << c.bad;
    }
    EXPECT_EQ(DsvImporter::Success | DsvImporter::Error, DsvImporter::Success_Partial);
    // Scripts read the status by name.
    const QMetaEnum names = QMetaEnum::fromType<DsvImporter::ImportStatus>();
    EXPECT_STREQ(names.valueToKey(DsvImporter::Empty), "Empty");
    EXPECT_STREQ(names.valueToKey(DsvImporter::Success_Partial), "Success_Partial");
    EXPECT_TRUE(hasSuccess(DsvImporter::Success_Partial));
    EXPECT_FALSE(hasSuccess(DsvImporter::Error));
}

TEST(DsvImporter, UnreadableFileGivesErrorWithoutCallingTheHandler)
{
    TempDir dir;
    TestDsvImporter importer;
    int calls = 0;
    importer.handler = [&calls](const QStringList &) {
        ++calls;
        return DsvImporter::Success;
    };
    EXPECT_EQ(runImporter(importer, nullptr), DsvImporter::Error); // no file name

    QSignalSpy data(&importer, &DsvImporter::dataChanged);
    EXPECT_FALSE(importer.setFileName(dir.filePath("missing.txt")));
    EXPECT_EQ(data.count(), 1);
    EXPECT_TRUE(importer.previewLines().isEmpty());
    EXPECT_EQ(runImporter(importer, nullptr), DsvImporter::Error);
    EXPECT_EQ(calls, 0);
}

TEST(DsvImporter, ColumnTypeMovesWithSignalsInOrder)
{
    TestDsvImporter importer;
    QSignalSpy types(&importer, &DsvImporter::columnTypeChanged);
    const QVariant x(QStringLiteral("X"));
    importer.setColumnType(0, x);
    importer.setColumnType(2, x);
    ASSERT_EQ(types.count(), 3);
    EXPECT_EQ(types.at(1).at(0).toInt(), 0);
    EXPECT_FALSE(types.at(1).at(1).value<QVariant>().isValid());
    EXPECT_EQ(types.at(2).at(0).toInt(), 2);
    EXPECT_EQ(types.at(2).at(1).value<QVariant>(), x);
    EXPECT_FALSE(importer.columnType(0).isValid());
    EXPECT_EQ(importer.columnOfType(x), 2);
    EXPECT_GE(importer.numberOfColumns(), 3);

    // Setting the type a column already holds: first empty, then the type.
    types.clear();
    importer.setColumnType(2, x);
    ASSERT_EQ(types.count(), 2);
    EXPECT_EQ(types.at(0).at(0).toInt(), 2);
    EXPECT_FALSE(types.at(0).at(1).value<QVariant>().isValid());
    EXPECT_EQ(types.at(1).at(1).value<QVariant>(), x);
}

TEST(DsvImporter, ClearOnFreshImporterSignalsOnlyTheRemoval)
{
    TestDsvImporter importer;
    QSignalSpy types(&importer, &DsvImporter::columnTypeChanged);
    QSignalSpy columns(&importer, &DsvImporter::numberOfColumnsChanged);
    QSignalSpy data(&importer, &DsvImporter::dataChanged);
    importer.clear();
    ASSERT_EQ(types.count(), 1);
    EXPECT_EQ(types.at(0).at(0).toInt(), -1);
    EXPECT_EQ(columns.count(), 0);
    EXPECT_EQ(data.count(), 0);

    importer.setColumnType(4, QVariant(1));
    columns.clear();
    importer.clear();
    ASSERT_EQ(columns.count(), 1);
    EXPECT_EQ(columns.at(0).at(0).toInt(), 0);
}

TEST(DsvImporter, DelimiterSettersSignalOnlyChanges)
{
    TestDsvImporter importer;
    QSignalSpy delimiter(&importer, &DsvImporter::delimiterChanged);
    QSignalSpy flag(&importer, &DsvImporter::consecutiveDelimitersAsOneChanged);
    importer.setTextDelimiter(";"); // the default
    importer.setConsecutiveDelimitersAsOne(false);
    EXPECT_EQ(delimiter.count(), 0);
    EXPECT_EQ(flag.count(), 0);
    EXPECT_TRUE(importer.setDelimiter(whiteSpace));
    EXPECT_TRUE(importer.setDelimiter(whiteSpace));
    EXPECT_EQ(delimiter.count(), 1);
    EXPECT_EQ(importer.delimiter().toRegularExpression(), whiteSpace);

    EXPECT_FALSE(importer.setDelimiter(QVariant::fromValue(QPointF(1, 2))));
    EXPECT_EQ(delimiter.count(), 1);
    EXPECT_EQ(importer.delimiter().toRegularExpression(), whiteSpace);
}

TEST(DsvImporter, ReportsProgressAndStops)
{
    TempDir dir;
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("%1;%1\n").arg(i);
    const QString path = writeTextFile(dir, "progress.txt", text);
    TestDsvImporter importer;
    importer.setFileName(path);
    int lines = 0;
    importer.handler = [&lines](const QStringList &) {
        ++lines;
        return DsvImporter::Success;
    };

    {
        Approximator::Run run;
        double fraction = 0.0;
        QObject::connect(&run.root(), &Approximator::Base::progressChanged,
                         [&fraction](double f, std::chrono::milliseconds, std::chrono::milliseconds) { fraction = f; });
        EXPECT_EQ(importer.import(run.root(), nullptr), DsvImporter::Success);
        EXPECT_TRUE(run.root().castDone());
        EXPECT_DOUBLE_EQ(fraction, 1.0); // the file position reached the file's size
    }
    EXPECT_EQ(lines, 2000);

    lines = 0;
    Approximator::Run stopped;
    stopped.control().stop();
    EXPECT_THROW(importer.import(stopped.root(), nullptr), std::runtime_error);
    EXPECT_EQ(lines, 0);
}

TEST(DsvImporter, ExactlyOne)
{
    EXPECT_FALSE(exactlyOne({0, 0, 0}));
    EXPECT_TRUE(exactlyOne({0, 5, 0}));
    EXPECT_FALSE(exactlyOne({1, 1, 0}));
    EXPECT_FALSE(exactlyOne({}));
}
