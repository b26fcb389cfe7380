#include "io/formats/CL3LoadSaveFormat.h"
#include "io/formats/DelimitedTextFormats.h"
#include "io/formats/E57LoadSaveFormat.h"
#include "io/formats/JsonLoadSaveFormat.h"
#include "io/formats/MeshExchangeFormats.h"
#include "io/formats/OBJLoadSaveFormat.h"
#include "io/formats/PLYLoadSaveFormat.h"

#include "model/HolmvarenVolume.h"
#include "tests/common/TestHelpers.h"
#include "tests/io/formats/FormatTestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace korvenda::test;

struct Saver
{
    const char *name;
    std::function<LoadSaveResult(LoadSaveOptions &)> save;
};

std::vector<Saver> everySaver()
{
    static const auto cloud = makeCloud<HolmvarenPointCloud>({1, 2, 3}, {pointAt(0, 0, 0), pointAt(1, 1, 1)});
    static const auto mesh = makeMesh({1, 2, 3}, {pointAt(0, 0, 0), pointAt(1, 0, 0), pointAt(0, 1, 0)}, {{0, 1, 2}});
    static const auto volume = [] {
        auto v = std::make_shared<HolmvarenVolume>();
        v->selectionPolygon = {{0, 0}, {1, 0}, {0, 1}};
        for (const HolmvarenMesh::Ptr &m : {v->meshBefore, v->meshAfter, v->meshDiff}) {
            *m->points() = *mesh->points();
            m->triangles() = mesh->triangles();
            m->resetHistory();
        }
        return v;
    }();
    return {
        {"ply cloud", [](LoadSaveOptions &o) { return PLYLoadSaveFormat<HolmvarenPointCloud>().save(o, *cloud); }},
        {"ply mesh", [](LoadSaveOptions &o) { return PLYLoadSaveFormat<HolmvarenMesh>().save(o, *mesh); }},
        {"txt", [](LoadSaveOptions &o) { return TXTLoadSaveFormat<HolmvarenPointCloud>().save(o, *cloud); }},
        {"xyz", [](LoadSaveOptions &o) { return XYZLoadSaveFormat<HolmvarenMesh>().save(o, *mesh); }},
        {"koo", [](LoadSaveOptions &o) { return KOOLoadSaveFormat<HolmvarenPointCloud>().save(o, *cloud); }},
        {"csv", [](LoadSaveOptions &o) { return CSVLoadSaveFormat().save(o, *cloud); }},
        {"pts", [](LoadSaveOptions &o) { return PTSLoadSaveFormat().save(o, *cloud); }},
        {"cl3", [](LoadSaveOptions &o) { return CL3LoadSaveFormat().save(o, *cloud); }},
        {"e57", [](LoadSaveOptions &o) { return E57LoadSaveFormat().save(o, *cloud); }},
        {"stl", [](LoadSaveOptions &o) { return STLLoadSaveFormat().save(o, *mesh); }},
        {"dae", [](LoadSaveOptions &o) { return DAELoadSaveFormat().save(o, *mesh); }},
        {"obj", [](LoadSaveOptions &o) { return OBJLoadSaveFormat<HolmvarenMesh>().save(o, *mesh); }},
        {"json volume", [](LoadSaveOptions &o) { return JsonLoadSaveFormat<HolmvarenVolume>().save(o, *volume); }},
    };
}

TEST(SaveSafety, AStoppedSaveLeavesTheOldFileAndNoTemporaryFile)
{
    for (const Saver &saver : everySaver()) {
        SCOPED_TRACE(saver.name);
        TempDir dir;
        const QString path = dir.filePath("target.out");
        writeFile(path, "old content");
        Approximator::Run run;
        run.control().stop();
        LoadSaveOptions options = optionsFor(path, &run.root());
        EXPECT_THROW(saver.save(options), std::runtime_error);
        EXPECT_EQ(readFile(path), "old content");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"target.out"});
    }
}

TEST(SaveSafety, AnUnwritableTargetIsAnErrorResultNeverSuccess)
{
    for (const Saver &saver : everySaver()) {
        SCOPED_TRACE(saver.name);
        TempDir dir;
        writeFile(dir.filePath("file"), "x");
        LoadSaveOptions options = optionsFor(dir.filePath("file") + "/target.out");
        const LoadSaveResult result = saver.save(options);
        EXPECT_EQ(result.code, 4);
        EXPECT_EQ(result.messages.size(), 1);
    }
}

TEST(SaveSafety, CompletedSavesAnswerSuccessWithoutMessages)
{
    for (const Saver &saver : everySaver()) {
        SCOPED_TRACE(saver.name);
        TempDir dir;
        Approximator::Run run;
        LoadSaveOptions options = optionsFor(dir.filePath("target.out"), &run.root());
        const LoadSaveResult result = saver.save(options);
        EXPECT_EQ(result.code, 1);
        EXPECT_TRUE(result.messages.isEmpty());
        EXPECT_FALSE(readFile(dir.filePath("target.out")).isEmpty());
    }
}

// The bytes of a file without the lines that carry the clock.
QByteArray withoutClock(const QByteArray &bytes)
{
    QByteArray kept;
    for (const QByteArray &line : bytes.split('\n')) {
        if (!line.contains("<created>") && !line.contains("<modified>"))
            kept += line + '\n';
    }
    return kept;
}

// CL3 carries the time of day and E57 fresh GUIDs: two saves never match byte for byte.
bool reproducible(const Saver &saver)
{
    return QByteArray(saver.name) != "cl3" && QByteArray(saver.name) != "e57";
}

TEST(SaveSafety, TheGermanLocaleChangesNoByte)
{
    std::vector<std::pair<const char *, QByteArray>> before;
    TempDir dir;
    const QString path = dir.filePath("target.out");
    for (const Saver &saver : everySaver()) {
        if (!reproducible(saver))
            continue;
        LoadSaveOptions options = optionsFor(path);
        ASSERT_EQ(saver.save(options).code, 1) << saver.name;
        before.emplace_back(saver.name, withoutClock(readFile(path)));
    }
    GermanLocale german;
    if (!german.isActive())
        GTEST_SKIP() << "no German locale and no localedef to make one";
    std::size_t i = 0;
    for (const Saver &saver : everySaver()) {
        if (!reproducible(saver))
            continue;
        LoadSaveOptions options = optionsFor(path);
        ASSERT_EQ(saver.save(options).code, 1) << saver.name;
        EXPECT_EQ(withoutClock(readFile(path)), before[i++].second) << saver.name;
    }
}

} // namespace
