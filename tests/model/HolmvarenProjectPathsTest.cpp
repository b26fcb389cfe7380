#include "model/HolmvarenProject.h"
#include "model/StoredFolder.h"

#include "SignalLog.h"
#include "tests/common/TestHelpers.h"

#include <memory>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

using korvenda::test::SignalLog;
using korvenda::test::TempDir;

namespace {

void addView(Bundle &bundle, Bundle::Id id, const QString &imagePath)
{
    Bundle::View view;
    view.id_view = id;
    view.image_path = imagePath;
    bundle.views[id] = view;
}

void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

} // namespace

TEST(HolmvarenProjectPaths, ForwardsBundleSignals)
{
    HolmvarenProject project;
    SignalLog log(&project);
    Q_EMIT project.imageSet()->bundleChanged();
    Q_EMIT project.imageSet()->bundleRenderedChanged();
    EXPECT_EQ(log.entries, QStringList({"bundleChanged", "bundleRenderedChanged"}));
}

TEST(HolmvarenProjectPaths, DirectoryPrefersTheProjectFile)
{
    TempDir temp;
    QDir(temp.path()).mkpath("images");
    QDir(temp.path()).mkpath("project");
    HolmvarenProject project;
    EXPECT_TRUE(project.directory().isEmpty());

    // A folder without images does not count.
    project.imageSet()->setDirectory(QDir(temp.filePath("images")));
    EXPECT_TRUE(project.directory().isEmpty());

    addView(*project.imageSet()->bundle(), 0, "a.jpg");
    EXPECT_EQ(project.directory(), temp.filePath("images"));

    project.setPath(temp.filePath("project/site.Kvp"));
    EXPECT_EQ(project.directory(), temp.filePath("project"));
}

TEST(HolmvarenProjectPaths, MissingImagesListsTheTestedPaths)
{
    TempDir temp;
    touch(temp.filePath("a.jpg"));
    touch(temp.filePath("c.jpg"));
    HolmvarenProject project;
    project.imageSet()->setDirectory(QDir(temp.path()));
    Bundle &bundle = *project.imageSet()->bundle();
    addView(bundle, 0, "a.jpg");
    addView(bundle, 4, "c.jpg");
    EXPECT_TRUE(project.missingImages().empty());

    addView(bundle, 2, "b.jpg");
    const auto missing = project.missingImages();
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing.begin()->first, 2u);
    EXPECT_EQ(missing.begin()->second, temp.filePath("b.jpg"));
}

TEST(HolmvarenProjectPaths, RebaseMakesFoldersAbsoluteAndLeavesTheCurrentDirectory)
{
    const QString current = QDir::currentPath();
    struct Case
    {
        const char *held;
        bool reset;
        const char *expected;
    };
    const Case cases[] = {
        {"../images", false, "/site/images"},
        {".", false, "/site/project"},
        {"/elsewhere/photos", false, "/elsewhere/photos"},
        {"../images", true, "/site/project"},
        {"/elsewhere/photos", true, "/site/project"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("%1 reset %2").arg(c.held).arg(c.reset).toStdString());
        HolmvarenProject project;
        project.imageSet()->setDirectory(QDir(c.held));
        project.rebasePaths(QDir("/site/project"), c.reset);
        EXPECT_EQ(project.imageSet()->directory().path(), c.expected);
        EXPECT_EQ(QDir::currentPath(), current);
    }
}

TEST(HolmvarenProjectPaths, StoredFoldersAreRelativeToTheInnermostScope)
{
    struct Case
    {
        const char *scope; // null: none
        const char *folder;
        const char *stored;
    };
    const Case cases[] = {
        {"/site/project", "/site/images", "../images"},
        {"/site/project", "/site/project", "."},
        {"/site/project", "/site/project/photos/", "photos"},
        {"/site/project", "relative/kept", "relative/kept"},
        {nullptr, "/site/images", "/site/images"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder);
        std::unique_ptr<StoredFolderScope> scope;
        if (c.scope)
            scope = std::make_unique<StoredFolderScope>(QDir(c.scope));
        EXPECT_EQ(storedFolderPath(QDir(c.folder)), c.stored);
    }
    {
        StoredFolderScope outer(QDir("/site/project"));
        {
            StoredFolderScope inner(QDir("/site/images"));
            EXPECT_EQ(storedFolderPath(QDir("/site/images")), ".");
        }
        EXPECT_EQ(storedFolderPath(QDir("/site/images")), "../images");
    }
    EXPECT_EQ(storedFolderPath(QDir("/site/images")), "/site/images");
}

TEST(HolmvarenProjectPaths, WritingKeepsFoldersAbsoluteAndReadingResolvesThemAgainstTheFile)
{
    const QString current = QDir::currentPath();
    TempDir temp;
    QDir(temp.path()).mkpath("images");
    QDir(temp.path()).mkpath("project");
    HolmvarenProject project;
    project.imageSet()->setDirectory(QDir(temp.filePath("images")));

    // An orthophoto calculated from its own copy of the images.
    auto data = std::make_shared<HolmvarenDOF::Data>();
    data->imageSet = std::make_shared<HolmvarenImageSet>();
    data->imageSet->setDirectory(QDir(temp.filePath("images")));
    std::vector<HolmvarenDOF::Subimage> tiles;
    QImage pixels(2, 2, QImage::Format_RGB32);
    pixels.fill(Qt::white);
    tiles.emplace_back(pixels, QPoint(0, 0), data, nullptr);
    tiles.emplace_back(pixels, QPoint(2, 0), nullptr, nullptr);
    project.addDof(std::make_shared<HolmvarenDOF>(std::move(tiles), OrthophotoWorldInfo(), "Ortho"));

    for (const char *name : {"project/site.Kvp", "project/site.Kvproject"}) {
        SCOPED_TRACE(name);
        project.writeFile(temp.filePath(name), nullptr);
        EXPECT_EQ(project.imageSet()->directory().path(), temp.filePath("images"));
        EXPECT_EQ(data->imageSet->directory().path(), temp.filePath("images"));
        EXPECT_EQ(QDir::currentPath(), current);

        // Copied elsewhere, the folders follow the file.
        QDir(temp.path()).mkpath("other/project");
        const QString copy = temp.filePath(QString("other/") + name);
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(temp.filePath(name), copy));
        const auto loaded = HolmvarenProject::load(copy, nullptr);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->imageSet()->directory().path(), temp.filePath("other/images"));
        ASSERT_EQ(loaded->dofs().size(), 1u);
        const auto loadedData = loaded->dofs()[0]->firstData();
        ASSERT_TRUE(loadedData && loadedData->imageSet);
        EXPECT_EQ(loadedData->imageSet->directory().path(), temp.filePath("other/images"));
        EXPECT_EQ(QDir::currentPath(), current);
    }
}

TEST(HolmvarenProjectPaths, SparsePointCloudIsAddedOnlyWithTiePoints)
{
    HolmvarenProject project;
    QSignalSpy added(&project, &HolmvarenProject::pointCloudAdded);
    project.addSparsePointCloud();
    EXPECT_EQ(added.count(), 0);

    Bundle::Landmark landmark;
    landmark.position = Eigen::Vector3d(10.0, 20.0, 30.0);
    project.imageSet()->bundle()->landmarks[3] = landmark;
    project.addSparsePointCloud();
    ASSERT_EQ(added.count(), 1);
    ASSERT_EQ(project.pointClouds().size(), 1u);
    const auto cloud = project.pointClouds()[0];
    EXPECT_TRUE(cloud->rendered);
    EXPECT_TRUE(cloud->name.startsWith("SparsePointCloud_"));
    EXPECT_EQ(cloud->origin(), (Origin{10.0, 20.0, 30.0}));
}
