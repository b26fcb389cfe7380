#include "tests/common/TestHelpers.h"
#include "tests/common/gui/GuiTestHelpers.h"
#include "view/QmvExtensionFilter.h"
#include "view/QmvFileDialogs.h"
#include "view/QmvRecentProjects.h"

#include <QDir>
#include <QFileDialog>
#include <QSettings>

#include <gtest/gtest.h>

using namespace korvenda::test;

namespace {

const QString kLastDir = QStringLiteral("view/utils/QmvUtils/last_dir/%1");

// Every dialog answers with `answer` and records the folder it was started in.
class FileDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings().clear();
        QmvUtils::FileDialogProvider provider;
        provider.openFileName = [this](QWidget *, const QString &, const QString &folder, const QString &, QString *,
                                       QFileDialog::Options) {
            started = folder;
            return answer;
        };
        provider.openFileNames = [this](QWidget *, const QString &, const QString &folder, const QString &,
                                        QString *, QFileDialog::Options) {
            started = folder;
            return answer.isEmpty() ? QStringList() : QStringList{answer, QStringLiteral("/other/b.las")};
        };
        provider.existingDirectory = [this](QWidget *, const QString &, const QString &folder,
                                            QFileDialog::Options) {
            started = folder;
            return answer;
        };
        provider.saveFileName = [this](QWidget *, const QString &, const QString &initial, const QString &,
                                       QString *selected, QFileDialog::Options) {
            started = initial;
            *selected = filterChosen;
            return answer;
        };
        QmvUtils::setFileDialogProvider(provider);
    }
    void TearDown() override { QmvUtils::setFileDialogProvider({}); }

    QString stored(const QString &key) const { return QSettings().value(kLastDir.arg(key)).toString(); }

    QString answer;
    QString started;
    QString filterChosen;
};

} // namespace

TEST_F(FileDialogs, RememberedFolders)
{
    answer = QStringLiteral("/data/x/file.las");
    QmvUtils::getOpenFileName(QStringLiteral("point_cloud"), nullptr, QString(), QString(), QString());
    EXPECT_EQ(started, QStringLiteral(".")) << "a fresh key starts in the current folder";
    EXPECT_EQ(stored(QStringLiteral("point_cloud")), QStringLiteral("/data/x"));
    EXPECT_EQ(stored(QStringLiteral("_default")), QStringLiteral("/data/x"));

    answer.clear();
    QmvUtils::getOpenFileNames(QStringLiteral("mesh_cloud"), nullptr, QString(), QString(), QString());
    EXPECT_EQ(started, QStringLiteral("/data/x")) << "a new key starts in the default folder";
    EXPECT_TRUE(stored(QStringLiteral("mesh_cloud")).isEmpty()) << "cancel stores nothing";

    answer = QStringLiteral("/data/y");
    QmvUtils::getOpenDir(QStringLiteral("images"), nullptr, QString(), QStringLiteral("/given"));
    EXPECT_EQ(started, QStringLiteral("/given"));
    EXPECT_EQ(stored(QStringLiteral("images")), QStringLiteral("/data")) << "a folder remembers its parent";

    answer = QStringLiteral("/data/z/a.las");
    QmvUtils::getOpenFileNames(QStringLiteral("images"), nullptr, QString(), QString(), QString());
    EXPECT_EQ(started, QStringLiteral("/data"));
    EXPECT_EQ(stored(QStringLiteral("images")), QStringLiteral("/data/z")) << "the first file counts";

    QmvUtils::getOpenFileName(QStringLiteral("dof"), nullptr, QString(), QLatin1String(""), QString());
    EXPECT_EQ(started, QString()) << "an empty start folder is passed on";
}

TEST_F(FileDialogs, SaveAppendsTheChosenFiltersExtension)
{
    filterChosen = QStringLiteral("LASer/LiDAR format (*.las *.LAS)");
    struct Case
    {
        const char *chosen;
        const char *expected;
    };
    const Case cases[] = {
        {"/out/scan", "/out/scan.las"},
        {"/out/scan.LAS", "/out/scan.LAS"},
        {"/out/scan.txt", "/out/scan.txt.las"},
        {"/out/data.atlas", "/out/data.atlas.las"},
        {"", ""},
    };
    for (const Case &c : cases) {
        answer = QString::fromLatin1(c.chosen);
        QString selected;
        const QString result = QmvUtils::getSaveFileName(QStringLiteral("point_cloud"), nullptr, QString(),
                                                         QStringLiteral("/start"), QStringLiteral("scan"),
                                                         filterChosen, &selected);
        EXPECT_EQ(result, QLatin1String(c.expected)) << c.chosen;
        EXPECT_EQ(selected, filterChosen);
        EXPECT_EQ(started, QStringLiteral("/start/scan"));
    }
    filterChosen = QStringLiteral("No patterns");
    answer = QStringLiteral("/out/typed");
    EXPECT_EQ(QmvUtils::getSaveFileName(QStringLiteral("k"), nullptr, QString(), QStringLiteral("/s"), QString(),
                                        filterChosen),
              QStringLiteral("/out/typed"));
}

TEST(ExtensionFilter, TableAndFilterStrings)
{
    const auto &formats = QmvExtensionFilter::formats();
    ASSERT_EQ(formats.size(), 42u);
    EXPECT_EQ(QmvExtensionFilter::format("tiff_format").extensions, (QStringList{"tif", "tiff"}));
    EXPECT_EQ(QmvExtensionFilter::format("geotiff_format").extensions, (QStringList{"tiff", "tif"}));
    int json = 0;
    for (const auto &entry : formats)
        json += entry.extensions.contains(QStringLiteral("json")) ? 1 : 0;
    EXPECT_EQ(json, 3);
    EXPECT_THROW(QmvExtensionFilter::format("nope"), std::out_of_range);

    const auto &las = QmvExtensionFilter::format("las_format");
    EXPECT_EQ(QmvExtensionFilter::filterString(true, {las}),
              QStringLiteral("All supported formats (*.las *.LAS *.laz *.LAZ);; LASer/LiDAR format (*.las *.LAS "
                             "*.laz *.LAZ)"));
    EXPECT_EQ(QmvExtensionFilter::filterString(false, {QmvExtensionFilter::format("korvenda_project_format_v2"),
                                                        QmvExtensionFilter::format("gcp_generic_format")}),
              QStringLiteral("Korvenda project (*.Kvp *.kvp *.KVP);; Generic GCP delimiter-separated values format "
                             "(*.*)"));
    EXPECT_EQ(QmvUtils::filterExtensions(QStringLiteral("Korvenda project (*.Kvp *.kvp *.KVP)")),
              (std::vector<QString>{"Kvp", "kvp", "KVP"}));
    EXPECT_TRUE(QmvUtils::filterExtensions(QStringLiteral("Everything")).empty());
    EXPECT_EQ(QmvUtils::filterExtensions(QStringLiteral("Odd (x *.a  *.b)")), (std::vector<QString>{"a", "b"}));

    struct Case
    {
        const char *name;
        bool las;
    };
    const Case cases[] = {{"scan.las", true}, {"SCAN.LAZ", true}, {"/d.las/x.txt", false},
                          {"data.atlas", false}, {"atlas", false}, {"las", false}, {"a.las.bak", false}};
    for (const Case &c : cases)
        EXPECT_EQ(QmvUtils::hasExtension(QLatin1String(c.name), las.extensions), c.las) << c.name;
    EXPECT_TRUE(QmvUtils::hasExtension(QStringLiteral("points"),
                                       QmvExtensionFilter::format("pointcloud_generic_format").extensions));
}

TEST(FileDialogsReal, NonNativeOpenDialogIsAnswered)
{
    TempDir dir;
    writeFile(dir.filePath(QStringLiteral("cloud.las")), QByteArray("x"));
    answerNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (dialog == nullptr)
            return false;
        saveScreenshot(dialog, QStringLiteral("open"));
        dialog->selectFile(dir.filePath(QStringLiteral("cloud.las")));
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        return true;
    });
    const QString chosen = QmvUtils::getOpenFileName(
        QStringLiteral("point_cloud"), nullptr, QStringLiteral("Open"), dir.path(),
        QmvExtensionFilter::filterString(true, {QmvExtensionFilter::format("las_format")}), nullptr,
        QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(chosen, dir.filePath(QStringLiteral("cloud.las")));
}

TEST(RecentProjects, ShortAndLongLists)
{
    QSettings().clear();
    for (int i = 0; i < 11; ++i)
        QmvUtils::addRecentProject(QStringLiteral("/p/%1.Kvp").arg(i));
    QmvUtils::addRecentProject(QStringLiteral("/p/3.Kvp"));
    const QStringList all = QmvUtils::recentProjects(-1);
    ASSERT_EQ(all.size(), 11);
    EXPECT_EQ(all.first(), QStringLiteral("/p/3.Kvp"));
    EXPECT_EQ(all.count(QStringLiteral("/p/3.Kvp")), 1);
    EXPECT_EQ(all.last(), QStringLiteral("/p/0.Kvp"));
    QSettings settings;
    EXPECT_EQ(settings.beginReadArray(QStringLiteral("recent_projects")), 10);
    settings.endArray();
    EXPECT_EQ(QmvUtils::recentProjects(10).size(), 10);
    EXPECT_EQ(QmvUtils::recentProjects(-5).size(), 11);
    EXPECT_TRUE(QmvUtils::recentProjects(0).isEmpty());

    EXPECT_TRUE(QmvUtils::removeRecentProject(QStringLiteral("/not/there.Kvp")));
    EXPECT_EQ(QmvUtils::recentProjects(-1), all);
    EXPECT_TRUE(QmvUtils::removeRecentProject(QStringLiteral("/p/3.Kvp")));
    EXPECT_EQ(QmvUtils::recentProjects(-1).size(), 10);

    // A short list that is no prefix of the long one.
    QmvUtils::saveRecentProjects({QStringLiteral("/a"), QStringLiteral("/b")});
    settings.beginWriteArray(QStringLiteral("recent_projects"));
    settings.setArrayIndex(0);
    settings.setValue(QStringLiteral("path"), QStringLiteral("/c"));
    settings.endArray();
    settings.sync();
    EXPECT_EQ(QmvUtils::recentProjects(-1), (QStringList{"/c", "/a", "/b"}));

    QStringList many;
    for (int i = 0; i < 501; ++i)
        many << QStringLiteral("/m/%1").arg(i);
    QmvUtils::saveRecentProjects(many);
    const QStringList kept = QmvUtils::recentProjects(-1);
    EXPECT_EQ(kept.size(), 500);
    EXPECT_FALSE(kept.contains(QStringLiteral("/m/500")));
}
