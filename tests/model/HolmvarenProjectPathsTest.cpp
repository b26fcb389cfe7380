#include "model/HolmvarenProject.h"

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

// Restores the process's current directory, which rebasing changes.
class CurrentDirectoryGuard
{
public:
    CurrentDirectoryGuard()
        : mSaved(QDir::currentPath())
    {
    }
    ~CurrentDirectoryGuard() { QDir::setCurrent(mSaved); }

private:
    QString mSaved;
};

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

TEST(HolmvarenProjectPaths, RebaseWithResetMakesEveryFolderTheBase)
{
    CurrentDirectoryGuard guard;
    TempDir temp;
    HolmvarenProject project;
    project.imageSet()->setDirectory(QDir(temp.path()));
    project.rebasePaths(QDir(temp.path()), true);

    EXPECT_EQ(project.imageSet()->directory().path(), ".");
    EXPECT_EQ(canonical(QDir::currentPath()), canonical(temp.path()));
}

TEST(HolmvarenProjectPaths, RebaseOnTheImageFolderLeavesItCurrent)
{
    CurrentDirectoryGuard guard;
    TempDir temp;
    QDir(temp.path()).mkpath("images");
    HolmvarenProject project;
    project.imageSet()->setDirectory(QDir(temp.filePath("images")));

    project.rebasePaths(QDir(temp.filePath("images")), false);
    EXPECT_EQ(project.imageSet()->directory().path(), ".");
    EXPECT_EQ(canonical(QDir::currentPath()), canonical(temp.filePath("images")));
}

TEST(HolmvarenProjectPaths, RebaseAroundAWriteRoundTrips)
{
    CurrentDirectoryGuard guard;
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
    auto dof = std::make_shared<HolmvarenDOF>(std::move(tiles), OrthophotoWorldInfo(), "Ortho");
    project.addDof(dof);

    // Before a write: relative to the target file's folder.
    const QString absoluteImages = project.imageSet()->directory().absolutePath();
    project.rebasePaths(QDir(temp.filePath("project")), false);
    EXPECT_EQ(project.imageSet()->directory().path(), "../images");
    EXPECT_EQ(data->imageSet->directory().path(), "../images");
    EXPECT_EQ(canonical(project.imageSet()->directory().absolutePath()), canonical(temp.filePath("images")));

    // After the write: back on the absolute image folder.
    project.rebasePaths(QDir(absoluteImages), false);
    EXPECT_EQ(project.imageSet()->directory().path(), ".");
    EXPECT_EQ(data->imageSet->directory().path(), ".");
    EXPECT_EQ(canonical(QDir::currentPath()), canonical(temp.filePath("images")));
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
