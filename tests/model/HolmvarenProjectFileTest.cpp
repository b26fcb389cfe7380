#include "model/HolmvarenProject.h"
#include "model/StoredFolder.h"

#include "camera/Bundle.h"
#include "camera/CompressedRgbaImageContainer.h"
#include "core/Approximator.h"
#include "core/tr_exception.h"
#include "crs/HolmvarenCRS.h"
#include "io/avro/Stream.h"
#include "io/base/CachingEncoder.h"
#include "io/base/DataFile.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/HolmvarenTransverseProfile.h"
#include "model/cad/HolmvarenGeometryData.h"
#include "tests/common/TestHelpers.h"
#include "tests/model/CloudTestSupport.h"
#include "tests/model/ProjectTestSupport.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using korvenda::test::pythonContainerReader;
using korvenda::test::readFile;
using korvenda::test::runTool;
using korvenda::test::TempDir;
using korvenda::test::writeFile;
using korvenda::test::recordBytes;
using korvenda::test::richProject;
using korvenda::test::smallCloud;
using korvenda::test::smallMesh;

// Runs the test in a temporary folder "site" with an image folder inside;
// the current directory, which project files move, is restored afterwards.
class HolmvarenProjectFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mSite = mDir.filePath(QStringLiteral("site"));
        mImages = mSite + QStringLiteral("/images");
        ASSERT_TRUE(QDir().mkpath(mImages));
    }
    void TearDown() override { QDir::setCurrent(mCurrent); }

    QString sitePath(const QString &name) const { return mSite + QLatin1Char('/') + name; }

    TempDir mDir;
    QString mSite;
    QString mImages;
    QString mCurrent = QDir::currentPath();
};

TEST_F(HolmvarenProjectFileTest, EveryKindOfObjectSavesReloadsAndSavesAgainByteIdentical)
{
    const HolmvarenCRS crs = HolmvarenCRS::fromUserInput(QStringLiteral("EPSG:31256"));
    ASSERT_TRUE(crs.isValid());
    HolmvarenProject::Ptr project = richProject(mImages, crs);
    const QString first = sitePath(QStringLiteral("survey.north.Kvp"));
    project->saveAs(first, nullptr);
    EXPECT_EQ(project->name(), QStringLiteral("survey.north"));
    // The in-memory folders are restored after the write.
    EXPECT_EQ(QDir(project->imageSet()->directory().absolutePath()), QDir(mImages));

    const HolmvarenProject::Ptr loaded = HolmvarenProject::load(first, nullptr);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->name(), QStringLiteral("survey.north"));
    EXPECT_EQ(loaded->path(), first);
    EXPECT_EQ(QDir::currentPath(), mCurrent);
    EXPECT_EQ(QDir(loaded->imageSet()->directory().absolutePath()), QDir(mImages));
    EXPECT_EQ(loaded->imageSet()->imageFileNames(), project->imageSet()->imageFileNames());
    ASSERT_TRUE(loaded->imageSet()->imageMetadata(1)->info());
    EXPECT_EQ(loaded->imageSet()->imageMetadata(1)->info()->focal_length, 8.8);

    ASSERT_EQ(loaded->pointClouds().size(), 2u);
    EXPECT_EQ(loaded->pointClouds()[1]->name, QStringLiteral("second cloud"));
    ASSERT_EQ(loaded->meshes().size(), 3u);
    EXPECT_EQ(loaded->meshes()[0]->name, QStringLiteral("dsm"));
    EXPECT_EQ(loaded->meshes()[1]->name, QStringLiteral("mesh A"));
    EXPECT_EQ(loaded->meshes()[2]->name, QStringLiteral("mesh C"));
    ASSERT_EQ(loaded->dofs().size(), 1u);
    const auto &tiles = loaded->dofs()[0]->subimages();
    ASSERT_EQ(tiles.size(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(tiles[i].data && tiles[i].data->imageSet);
        EXPECT_EQ(QDir(tiles[i].data->imageSet->directory().absolutePath()), QDir(mImages));
        EXPECT_EQ(tiles[i].data->imageSet->imageFileNames(), QStringList{QStringLiteral("IMG_0.JPG")});
        EXPECT_EQ(tiles[i].data->dsmMatrix, Eigen::MatrixXd::Constant(2, 2, 7.5));
        EXPECT_EQ(tiles[i].data->gains, (std::map<std::uint64_t, double>{{0, 1.25}}));
    }
    EXPECT_FALSE(tiles[2].data);
    ASSERT_EQ(loaded->profiles().size(), 1u);
    EXPECT_TRUE(dynamic_cast<HolmvarenTransverseProfile *>(loaded->profiles()[0].get()));
    EXPECT_EQ(loaded->volumes().size(), 1u);
    EXPECT_EQ(loaded->contourLines().size(), 1u);
    EXPECT_EQ(loaded->geometryData()->lines.size(), 1);
    EXPECT_EQ(loaded->cameraPaths().size(), 1u);
    ASSERT_EQ(loaded->xrays().size(), 1u);
    EXPECT_EQ(loaded->xrays()[0]->pointCloud(), loaded->pointClouds()[1].get());
    ASSERT_EQ(loaded->externalViewGroups().size(), 1u);
    EXPECT_EQ(loaded->externalViewGroups()[0]->externalViews().size(), 1u);
    ASSERT_EQ(loaded->trajectories().size(), 1u);
    EXPECT_EQ(loaded->trajectories()[0]->points().size(), 2u);
    EXPECT_TRUE(loaded->coordinateSystem()->isValid());
    EXPECT_EQ(recordBytes(*loaded), recordBytes(*project));

    const QString second = sitePath(QStringLiteral("copy.Kvp"));
    loaded->writeFile(second, nullptr);
    EXPECT_EQ(readFile(second), readFile(first));
}

TEST_F(HolmvarenProjectFileTest, DsmMeshesComeBackFirstAndMeshesAreRenumbered)
{
    HolmvarenProject::Ptr project = HolmvarenProject::create();
    for (const char *name : {"A", "B", "C", "D"}) {
        HolmvarenMesh::Ptr mesh = smallMesh(QString::fromLatin1(name));
        if (mesh->name == QLatin1String("B") || mesh->name == QLatin1String("D")) {
            auto dsm = std::make_shared<HolmvarenMeshCloud>();
            dsm->name = mesh->name;
            mesh = dsm;
        }
        project->attachMesh(mesh, true);
    }
    const QString path = sitePath(QStringLiteral("p.Kvp"));
    project->writeFile(path, nullptr);
    const HolmvarenProject::Ptr loaded = HolmvarenProject::load(path, nullptr);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->meshes().size(), 4u);
    const char *order[] = {"B", "D", "A", "C"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(loaded->meshes()[size_t(i)]->name, QString::fromLatin1(order[i]));
        EXPECT_EQ(loaded->meshes()[size_t(i)]->id(), i);
        EXPECT_TRUE(loaded->meshes()[size_t(i)]->rendered); // as stored
    }
}

TEST_F(HolmvarenProjectFileTest, FoldersAreStoredRelativeToTheProjectFile)
{
    HolmvarenProject::Ptr project = richProject(mImages, HolmvarenCRS());
    const QString path = sitePath(QStringLiteral("p.Kvp"));
    project->saveAs(path, nullptr);

    // Moved together with its images, the project still finds them.
    const QString moved = mDir.filePath(QStringLiteral("moved"));
    ASSERT_TRUE(QDir().rename(mSite, moved));
    const HolmvarenProject::Ptr loaded = HolmvarenProject::load(moved + QStringLiteral("/p.Kvp"), nullptr);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(QDir(loaded->imageSet()->directory().absolutePath()), QDir(moved + QStringLiteral("/images")));
    const HolmvarenDOF::Subimage &tile = loaded->dofs().at(0)->subimages().at(0);
    ASSERT_TRUE(tile.data && tile.data->imageSet);
    EXPECT_EQ(QDir(tile.data->imageSet->directory().absolutePath()), QDir(moved + QStringLiteral("/images")));
}

const QString kPythonReadsProject = pythonContainerReader(R"(
datum = avro.io.DatumReader(schema).read(decoder)
assert stream.tell() == len(payload) - 4, 'trailing bytes'
if len(sys.argv) > 2:
    older = json.loads(text)
    if sys.argv[3] == 'older':
        # An older writer: its Project record lacks three fields.
        gone = ('xrays', 'proj_coord_ref_sys', 'trajectories')
        older['fields'] = [f for f in older['fields'] if f['name'] not in gone]
        for name in gone:
            del datum[name]
    else:
        # A CRS text from which no CRS can be made.
        datum['user_coord_ref_sys_ids'] = None
        datum['proj_coord_ref_sys'] = {'wkt': sys.argv[3]}
    older_text = json.dumps(older, separators=(',', ':'))
    write_container(sys.argv[2], older_text, datum)
summary = {
    'name': datum['name'],
    'directory': datum['image_set']['directory'],
    'views': len(datum['image_set']['bundle']['views']['items']),
    'point_clouds': [c['name'] for c in datum['point_clouds']],
    'regular_2d_meshes': [m['name'] for m in datum['regular_2d_meshes']],
    'full_3d_meshes': [m['name'] for m in datum['full_3d_meshes']],
    'xray_cloud': [x['point_cloud_index'] for x in datum.get('xrays', [])],
    'trajectory_points': [len(t['points']) for t in datum.get('trajectories', [])],
    'wkt': (datum.get('proj_coord_ref_sys') or {}).get('wkt', ''),
    'orthophoto_data': [t['data']['image_set']['directory'] if t['data'] else None
                        for t in datum['orthophotos'][0]['subimages']],
}
print(json.dumps(summary))
)");

TEST_F(HolmvarenProjectFileTest, PythonAvroReadsTheSavedFileWithItsStoredSchema)
{
    KORVENDA_PYTHON_OR_SKIP(python, "avro");
    HolmvarenProject::Ptr project = richProject(mImages, HolmvarenCRS::fromUserInput(QStringLiteral("EPSG:4326")));
    const QString path = sitePath(QStringLiteral("p.Kvp"));
    project->saveAs(path, nullptr);

    QByteArray output;
    QByteArray error;
    ASSERT_EQ(runTool(python, {"-c", kPythonReadsProject, path}, &output, &error), 0) << error.toStdString();
    const QJsonObject summary = QJsonDocument::fromJson(output).object();
    EXPECT_EQ(summary.value("name").toString(), QStringLiteral("p"));
    EXPECT_EQ(summary.value("directory").toString(), QStringLiteral("images"));
    EXPECT_EQ(summary.value("views").toInt(), 2);
    EXPECT_EQ(summary.value("point_clouds").toArray().size(), 2);
    EXPECT_EQ(summary.value("regular_2d_meshes").toArray(), QJsonArray({"dsm"}));
    EXPECT_EQ(summary.value("full_3d_meshes").toArray(), QJsonArray({"mesh A", "mesh C"}));
    EXPECT_EQ(summary.value("xray_cloud").toArray(), QJsonArray({1}));
    EXPECT_EQ(summary.value("trajectory_points").toArray(), QJsonArray({2}));
    EXPECT_TRUE(summary.value("wkt").toString().contains(QStringLiteral("WGS 84")));
    EXPECT_EQ(summary.value("orthophoto_data").toArray(), QJsonArray({"images", "images", QJsonValue()}));
}

TEST_F(HolmvarenProjectFileTest, FileOfAnOlderSchemaLoadsWithTheDefaults)
{
    KORVENDA_PYTHON_OR_SKIP(python, "avro");
    HolmvarenProject::Ptr project = richProject(mImages, HolmvarenCRS::fromUserInput(QStringLiteral("EPSG:4326")));
    const QString path = sitePath(QStringLiteral("p.Kvp"));
    project->saveAs(path, nullptr);
    const QString older = sitePath(QStringLiteral("older.Kvp"));
    QByteArray error;
    ASSERT_EQ(runTool(python, {"-c", kPythonReadsProject, path, older, "older"}, nullptr, &error), 0)
        << error.toStdString();

    const HolmvarenProject::Ptr loaded = HolmvarenProject::load(older, nullptr);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->xrays().empty());
    EXPECT_TRUE(loaded->trajectories().empty());
    EXPECT_FALSE(loaded->coordinateSystem()->isValid());
    EXPECT_EQ(loaded->pointClouds().size(), 2u);
    EXPECT_EQ(loaded->externalViewGroups().size(), 1u);
}

// A stored CRS text that gives no CRS is kept and written back unchanged,
// with a warning, until another CRS is chosen.
TEST_F(HolmvarenProjectFileTest, UnreadableCrsIsKeptAsStored)
{
    KORVENDA_PYTHON_OR_SKIP(python, "avro");
    HolmvarenProject::Ptr project = richProject(mImages, HolmvarenCRS::fromUserInput(QStringLiteral("EPSG:4326")));
    const QString path = sitePath(QStringLiteral("p.Kvp"));
    project->saveAs(path, nullptr);
    const QString odd = sitePath(QStringLiteral("odd.Kvp"));
    const QString oddWkt = QStringLiteral("LOCAL_CS[\"made by a newer program\"");
    QByteArray error;
    ASSERT_EQ(runTool(python, {"-c", kPythonReadsProject, path, odd, oddWkt}, nullptr, &error), 0)
        << error.toStdString();

    HolmvarenProject::Ptr loaded = HolmvarenProject::load(odd, nullptr);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(loaded->coordinateSystem()->isValid());
    EXPECT_EQ(loaded->crsWarnings().size(), 1);
    const QString again = sitePath(QStringLiteral("again.Kvp"));
    loaded->writeFile(again, nullptr);
    QByteArray output;
    ASSERT_EQ(runTool(python, {"-c", kPythonReadsProject, again}, &output, &error), 0) << error.toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(output).object().value("wkt").toString(), oddWkt);

    loaded->setCoordinateSystem(HolmvarenCRS::fromUserInput(QStringLiteral("EPSG:4326")));
    EXPECT_TRUE(loaded->crsWarnings().isEmpty());
    loaded->writeFile(again, nullptr);
    ASSERT_EQ(runTool(python, {"-c", kPythonReadsProject, again}, &output, &error), 0) << error.toStdString();
    EXPECT_TRUE(QJsonDocument::fromJson(output).object().value("wkt").toString().contains(QStringLiteral("WGS 84")));
}

// Damaged files fail with the container's message; the open project and the
// current directory stay as they were.
TEST_F(HolmvarenProjectFileTest, DamagedFilesFailAndLeaveTheOpenProjectUnchanged)
{
    HolmvarenProject::Ptr project = richProject(mImages, HolmvarenCRS());
    const QString path = sitePath(QStringLiteral("p.Kvp"));
    project->saveAs(path, nullptr);
    const QByteArray bytes = readFile(path);
    ASSERT_GT(bytes.size(), 8192 + 100);

    QByteArray flipped = bytes;
    flipped[9000] = char(flipped[9000] ^ 0x10);
    const QByteArray truncated = bytes.left(bytes.size() - 50);
    const QByteArray notContainer = QByteArray("PK\x03\x04 not a project");
    const struct
    {
        const char *name;
        QByteArray content;
        const char *key;
    } cases[] = {{"flipped.Kvp", flipped, "file_corrupt"},
                 {"truncated.Kvp", truncated, "file_corrupt"},
                 {"other.Kvp", notContainer, "data_decoding_failed"}};

    QDir::setCurrent(mImages);
    const QByteArray before = recordBytes(*project);
    for (const auto &c : cases) {
        const QString damaged = sitePath(QString::fromLatin1(c.name));
        writeFile(damaged, c.content);
        try {
            HolmvarenProject::load(damaged, nullptr);
            ADD_FAILURE() << c.name << ": loaded";
        } catch (const tr_exception &e) {
            EXPECT_STREQ(e.key(), c.key) << c.name;
        }
        EXPECT_EQ(QDir::current(), QDir(mImages)) << c.name;
        EXPECT_EQ(recordBytes(*project), before) << c.name;
    }
}

// Frames are checked on worker threads ahead of the decoder: a damaged frame
// deep in a large file, or its very last one, still fails the load.
TEST_F(HolmvarenProjectFileTest, DamagedFrameDeepInALargeFileIsFound)
{
    HolmvarenProject::Ptr project = HolmvarenProject::create();
    project->attachPointCloud(smallCloud(QStringLiteral("large"), 1'000'000), true);
    const QString path = sitePath(QStringLiteral("large.Kvp"));
    project->saveAs(path, nullptr);
    const QByteArray bytes = readFile(path);
    const int frames = (bytes.size() + 8191) / 8192;
    ASSERT_GT(frames, 1000);
    for (const int frame : {frames / 2 + 3, frames - 1}) {
        SCOPED_TRACE(frame);
        QByteArray damaged = bytes;
        const int at = std::min(frame * 8192 + 100, damaged.size() - 20);
        damaged[at] = char(damaged[at] ^ 0x01);
        const QString damagedPath = sitePath(QStringLiteral("damaged.Kvp"));
        writeFile(damagedPath, damaged);
        try {
            HolmvarenProject::load(damagedPath, nullptr);
            ADD_FAILURE() << "loaded";
        } catch (const tr_exception &e) {
            EXPECT_STREQ(e.key(), "file_corrupt");
        }
    }
    EXPECT_TRUE(HolmvarenProject::load(path, nullptr));
}

TEST_F(HolmvarenProjectFileTest, StopDuringLoadIsReportedAsAStop)
{
    HolmvarenProject::Ptr project = richProject(mImages, HolmvarenCRS());
    const QString path = sitePath(QStringLiteral("p.Kvp"));
    project->saveAs(path, nullptr);

    Approximator::RunControl control;
    Approximator::Keys keys(control);
    Approximator::Proxy proxy(&keys);
    control.stop();
    try {
        HolmvarenProject::load(path, &proxy);
        FAIL() << "loaded";
    } catch (const tr_exception &e) {
        FAIL() << "reported as " << e.key();
    } catch (const std::runtime_error &e) {
        EXPECT_EQ(QString::fromStdString(e.what()), QCoreApplication::translate("ApproximatorHalter", "stopped"));
    }
}

TEST_F(HolmvarenProjectFileTest, StoppedOrFailedSaveLeavesThePreviousFileByteIdentical)
{
    HolmvarenProject::Ptr project = richProject(mImages, HolmvarenCRS());
    const QString path = sitePath(QStringLiteral("p.Kvp"));
    project->saveAs(path, nullptr);
    const QByteArray previous = readFile(path);
    project->attachPointCloud(smallCloud(QStringLiteral("added later"), 100), true);

    Approximator::RunControl control;
    Approximator::Keys keys(control);
    Approximator::Proxy proxy(&keys);
    control.stop();
    EXPECT_THROW(project->save(&proxy), std::runtime_error);
    EXPECT_EQ(readFile(path), previous);
    EXPECT_EQ(QDir(project->imageSet()->directory().absolutePath()), QDir(mImages));

    // A folder in place of the file: the write fails, nothing is replaced.
    const QString blocked = sitePath(QStringLiteral("blocked.Kvp"));
    ASSERT_TRUE(QDir().mkpath(blocked));
    EXPECT_THROW(project->writeFile(blocked, nullptr), tr_exception);
    EXPECT_TRUE(QFileInfo(blocked).isDir());
    EXPECT_EQ(readFile(path), previous);
}

TEST_F(HolmvarenProjectFileTest, StopHalfwayThroughALargeSaveLeavesThePreviousFile)
{
    HolmvarenProject::Ptr project = richProject(mImages, HolmvarenCRS());
    const QString path = sitePath(QStringLiteral("p.Kvp"));
    project->saveAs(path, nullptr);
    const QByteArray previous = readFile(path);
    // More than one file buffer of points: many batches of frames are
    // written before the stop, which the file sees at its next flush.
    project->attachPointCloud(smallCloud(QStringLiteral("large"), 4'000'000), true);

    Approximator::RunControl control;
    Approximator::Keys keys(control);
    Approximator::Proxy proxy(&keys);
    double stoppedAt = -1.0;
    QObject::connect(&proxy, &Approximator::Base::progressChanged,
                     [&](double fraction, std::chrono::milliseconds, std::chrono::milliseconds) {
                         if (fraction < 1.0 && stoppedAt < 0.0) {
                             stoppedAt = fraction;
                             control.stop();
                         }
                     });
    bool stopped = false;
    try {
        project->save(&proxy);
    } catch (const std::runtime_error &) {
        stopped = true;
    }
    // Progress is reported at most every 200 ms: on a busy machine the first
    // report may come after the save's last stop check, and the save then
    // rightly completes.
    if (!stopped)
        GTEST_SKIP() << "the stop came after the save's last check (first report at " << stoppedAt << ")";
    EXPECT_GT(stoppedAt, 0.0);
    EXPECT_EQ(readFile(path), previous);
}

TEST_F(HolmvarenProjectFileTest, SaveAndLoadReportProgressToTheEnd)
{
    HolmvarenProject::Ptr project = richProject(mImages, HolmvarenCRS());
    const QString path = sitePath(QStringLiteral("p.Kvp"));
    for (bool saving : {true, false}) {
        Approximator::RunControl control;
        Approximator::Keys keys(control);
        Approximator::Proxy proxy(&keys);
        double last = -1.0;
        QObject::connect(&proxy, &Approximator::Base::progressChanged,
                         [&last](double fraction, std::chrono::milliseconds, std::chrono::milliseconds) {
                             last = fraction;
                         });
        if (saving)
            project->saveAs(path, &proxy);
        else
            ASSERT_TRUE(HolmvarenProject::load(path, &proxy));
        EXPECT_DOUBLE_EQ(last, 1.0) << (saving ? "save" : "load");
    }
}

TEST_F(HolmvarenProjectFileTest, SuffixesChooseTheFormat)
{
    HolmvarenProject::Ptr project = richProject(mImages, HolmvarenCRS());
    project->writeFile(sitePath(QStringLiteral("a.KVP")), nullptr);
    EXPECT_TRUE(HolmvarenProject::load(sitePath(QStringLiteral("a.KVP")), nullptr));

    writeFile(sitePath(QStringLiteral("c.Kvp.bak")), QByteArray("x"));
    EXPECT_EQ(HolmvarenProject::load(sitePath(QStringLiteral("c.Kvp.bak")), nullptr), nullptr);
    EXPECT_THROW(project->writeFile(sitePath(QStringLiteral("c.Kvp.bak")), nullptr), std::runtime_error);
    EXPECT_EQ(QDir(project->imageSet()->directory().absolutePath()), QDir(mImages));
    EXPECT_THROW(project->writeFile(QString(), nullptr), std::logic_error);

    try {
        HolmvarenProject::load(sitePath(QStringLiteral("x.txt")), nullptr);
        FAIL() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "File does not exist");
    }

    // The older layout is chosen by its suffix in any case.
    project->writeFile(sitePath(QStringLiteral("b.kvproject")), nullptr);
    EXPECT_TRUE(HolmvarenProject::load(sitePath(QStringLiteral("b.kvproject")), nullptr));
}

TEST_F(HolmvarenProjectFileTest, EmptyProjectRoundTripsWithoutCrs)
{
    HolmvarenProject::Ptr project = HolmvarenProject::create();
    const QString path = sitePath(QStringLiteral("empty.Kvp"));
    project->writeFile(path, nullptr);
    const HolmvarenProject::Ptr loaded = HolmvarenProject::load(path, nullptr);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->name(), QStringLiteral("New project"));
    EXPECT_FALSE(loaded->coordinateSystem()->isValid());
    EXPECT_TRUE(loaded->pointClouds().empty());
    // The unset image folder comes back as the file's folder: alike once stored.
    const StoredFolderScope stored{QDir(mSite)};
    EXPECT_EQ(recordBytes(*loaded), recordBytes(*project));
}

// A CRS made from legacy codes stores them, the missing transformation as
// null; loading keeps the CRS of the WKT stored beside them.
TEST_F(HolmvarenProjectFileTest, LegacyCodesAreStoredBesideTheWkt)
{
    HolmvarenProject::Ptr project = HolmvarenProject::create();
    project->setCoordinateSystem(HolmvarenCRS::fromLegacy({QStringLiteral("31256"), QString()}));
    ASSERT_TRUE(project->coordinateSystem()->isValid());
    project->setName(QStringLiteral("p"));
    const QByteArray bytes = recordBytes(*project);
    // name "p", branch 1, coord_ref_sys_id branch 1 with 31256, transform_op_id null.
    EXPECT_EQ(bytes.left(8), QByteArray::fromHex("027002 02b0e803 00"));

    const QString path = sitePath(QStringLiteral("p.Kvp"));
    project->writeFile(path, nullptr);
    const HolmvarenProject::Ptr loaded = HolmvarenProject::load(path, nullptr);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->coordinateSystem()->isValid());
    EXPECT_FALSE(loaded->coordinateSystem()->legacy());
}

TEST(HolmvarenProjectRecordTest, PlainCodersAreRefused)
{
    HolmvarenProject project;
    avro::EncoderPtr encoder = avro::binaryEncoder();
    EXPECT_THROW(HolmvarenProject::encodeAvro(*encoder, project), std::logic_error);
    avro::DecoderPtr decoder = avro::binaryDecoder();
    EXPECT_THROW(HolmvarenProject::decodeAvro(*decoder, project), std::logic_error);
}

} // namespace
