#include "model/ProfileRecord.h"

#include "io/avro/Exception.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenTransverseProfile.h"
#include "model/PointCloudTable.h"
#include "model/ProfileTable.h"

#include "RecordTestSupport.h"
#include "tests/common/TestHelpers.h"

#include <cstring>
#include <random>

#include <gtest/gtest.h>

namespace {

using namespace korvenda::test;

const QStringList kProfileTypes{"Vector3d", "Vector3f", "ColorRGBA", "Tuple2l", "PointCloudPointClass",
                                "PointCloudPointClassMap", "PointCloud", "PointD", "ProfileAnnotation",
                                "Profile", "ProfileTransverse"};

// A file of the profile records whose field "profiles" is the project's array.
avro::ValidSchema profilesSchema()
{
    QString schema = recordFileSchema(kProfileTypes, QStringLiteral("Profile"));
    schema.replace(QStringLiteral(R"({"name": "object", "type": "Profile"})"),
                   QStringLiteral(R"({"name": "profiles", "type": {"type": "array", "items": )"
                                  R"(["Profile", "ProfileTransverse"]}})"));
    return compiled(schema);
}

std::shared_ptr<HolmvarenPointCloud> cloudOf(int n, float shift)
{
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    for (int i = 0; i < n; ++i) {
        PointXYZRGBL p;
        p.x = shift + float(i);
        p.y = 0.5f * float(i);
        p.z = 0.1f;
        cloud->addPoint(p, false);
    }
    cloud->resetHistory();
    cloud->name = QStringLiteral("cloud");
    return cloud;
}

void fill(HolmvarenProfile &profile, int seed)
{
    profile.name = QStringLiteral("Profile %1").arg(seed);
    profile.rendered = seed % 2 == 0;
    profile.setId(seed);
    profile.groupId = seed + 10;
    profile.cloudId = seed + 20;
    profile.transverseDistance = 2.5f;
    profile.origin = Eigen::Vector3d(600000.123456789, 5200000.987654321, 312.000000001);
    profile.definitionLine = {QPointF(0.1, 0.2), QPointF(100.3, 50.123456789)};
    profile.line2d = {QPointF(0.0, 1.000000001), QPointF(10.1, 2.2)};
    profile.points2d = {QPointF(1.0 / 3.0, 2.0 / 3.0)};
    profile.line3d = {Eigen::Vector3d(0.1, 0.2, 1.0 / 7.0), Eigen::Vector3d(10.0, 0.5, 2.0)};
    profile.points3d = cloudOf(3 + seed, float(seed));
    profile.annotations.push_back({QStringLiteral("pole ü"), QPointF(3.3, 4.4), Eigen::Vector3d(3.3, 0.1, 4.4)});
    profile.annotations.push_back({QString(), QPointF(1.0 / 3.0, 0.0), Eigen::Vector3d(1.0 / 3.0, 0, 0)});
}

HolmvarenProfile::Ptr longitudinalProfile(int seed)
{
    auto profile = std::make_shared<HolmvarenProfile>();
    fill(*profile, seed);
    return profile;
}

HolmvarenTransverseProfile::Ptr transverseProfile(int seed)
{
    auto profile = std::make_shared<HolmvarenTransverseProfile>();
    fill(*profile, seed);
    profile->transverseDistance = -1.0f;
    profile->transverseDistanceLeft = 4.25f;
    profile->transverseDistanceRight = 3.5f;
    profile->transverseDistanceStart = 12.5f;
    return profile;
}

void expectSameCloud(const HolmvarenPointCloud &a, const HolmvarenPointCloud &b)
{
    ASSERT_EQ(a.storedCount(), b.storedCount());
    for (std::size_t i = 0; i < a.storedCount(); ++i)
        EXPECT_EQ(std::memcmp(&a.point(i), &b.point(i), sizeof(PointXYZRGBL)), 0) << i;
}

// narrowed: the legacy file keeps plan and profile points as floats.
void expectSameProfile(const HolmvarenProfile &a, const HolmvarenProfile &b, bool narrowed)
{
    const auto point = [narrowed](const QPointF &p) {
        return narrowed ? QPointF(double(float(p.x())), double(float(p.y()))) : p;
    };
    const auto points = [&point](const QVector<QPointF> &list) {
        QVector<QPointF> out;
        for (const QPointF &p : list)
            out.append(point(p));
        return out;
    };
    EXPECT_EQ(a.isTransverse(), b.isTransverse());
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.rendered, b.rendered);
    EXPECT_EQ(a.id(), b.id());
    EXPECT_EQ(a.groupId, b.groupId);
    EXPECT_EQ(a.cloudId, b.cloudId);
    EXPECT_EQ(a.transverseDistance, b.transverseDistance);
    EXPECT_EQ(a.origin, b.origin);
    EXPECT_EQ(points(a.definitionLine), b.definitionLine);
    EXPECT_EQ(points(a.line2d), b.line2d);
    EXPECT_EQ(points(a.points2d), b.points2d);
    EXPECT_EQ(a.line3d, b.line3d);
    ASSERT_EQ(a.annotations.size(), b.annotations.size());
    for (std::size_t i = 0; i < a.annotations.size(); ++i) {
        EXPECT_EQ(a.annotations[i].name, b.annotations[i].name);
        EXPECT_EQ(point(a.annotations[i].position2d), b.annotations[i].position2d);
        const Eigen::Vector3d p3 = narrowed ? Eigen::Vector3d(a.annotations[i].position3d.cast<float>().cast<double>())
                                            : a.annotations[i].position3d;
        EXPECT_EQ(p3, b.annotations[i].position3d);
    }
    ASSERT_NE(b.points3d, nullptr);
    expectSameCloud(*a.points3d, *b.points3d);
    const auto *ta = dynamic_cast<const HolmvarenTransverseProfile *>(&a);
    const auto *tb = dynamic_cast<const HolmvarenTransverseProfile *>(&b);
    if (ta && tb) {
        EXPECT_EQ(ta->transverseDistanceLeft, tb->transverseDistanceLeft);
        EXPECT_EQ(ta->transverseDistanceRight, tb->transverseDistanceRight);
        EXPECT_EQ(ta->transverseDistanceStart, tb->transverseDistanceStart);
    }
}

std::vector<HolmvarenProfile::Ptr> roundTripAvro(const std::vector<HolmvarenProfile::Ptr> &profiles)
{
    TempDir dir;
    const QString path = dir.filePath(QStringLiteral("profiles.kvp"));
    const avro::ValidSchema schema = profilesSchema();
    writeRecordFile(path, schema, [&](HolmvarenAvro::CachingEncoder &e) { HolmvarenAvro::encodeProfiles(e, profiles); });
    std::vector<HolmvarenProfile::Ptr> loaded{std::make_shared<HolmvarenProfile>()};
    readRecordFile(path, schema, [&](HolmvarenAvro::CachingDecoder &d) { HolmvarenAvro::decodeProfiles(d, loaded); });
    return loaded;
}

TEST(ProfileRecordTest, NoProfilesIsTheEndMarkerAlone)
{
    EXPECT_EQ(avroBytes([](avro::Encoder &plain) {
                  HolmvarenAvro::CachingEncoder e(std::shared_ptr<avro::Encoder>(&plain, [](avro::Encoder *) {}));
                  HolmvarenAvro::encodeProfiles(e, {});
              }),
              QByteArray(1, '\0'));
    EXPECT_TRUE(roundTripAvro({}).empty());
}

TEST(ProfileRecordTest, ContainerKeepsEveryFieldBitForBitAndTheKinds)
{
    const std::vector<HolmvarenProfile::Ptr> profiles{longitudinalProfile(1), transverseProfile(2)};
    const std::vector<HolmvarenProfile::Ptr> loaded = roundTripAvro(profiles);
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(typeid(*loaded[0]), typeid(HolmvarenProfile));
    EXPECT_EQ(typeid(*loaded[1]), typeid(HolmvarenTransverseProfile));
    expectSameProfile(*profiles[0], *loaded[0], false);
    expectSameProfile(*profiles[1], *loaded[1], false);
    EXPECT_EQ(loaded[0]->points3d->name, QStringLiteral("cloud"));
}

TEST(ProfileRecordTest, SharedCloudsComeBackSeparate)
{
    HolmvarenProfile::Ptr first = longitudinalProfile(1);
    HolmvarenProfile::Ptr second = transverseProfile(1);
    second->points3d = first->points3d;
    const std::vector<HolmvarenProfile::Ptr> loaded = roundTripAvro({first, second});
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_NE(loaded[0]->points3d, loaded[1]->points3d);
    expectSameCloud(*loaded[0]->points3d, *loaded[1]->points3d);
}

TEST(ProfileRecordTest, UnknownUnionBranchIsRefused)
{
    const QByteArray bytes = avroBytes([](avro::Encoder &e) {
        e.arrayStart();
        e.setItemCount(1);
        e.startItem();
        e.encodeUnionIndex(2);
        e.arrayEnd();
    });
    avro::MemoryInputStream in(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
    const avro::DecoderPtr plain = avro::binaryDecoder();
    plain->init(in);
    HolmvarenAvro::CachingDecoder d(plain);
    std::vector<HolmvarenProfile::Ptr> profiles;
    try {
        HolmvarenAvro::decodeProfiles(d, profiles);
        FAIL() << "no exception";
    } catch (const avro::Exception &error) {
        EXPECT_STREQ(error.what(), "Union index too big");
    }
}

// The legacy table of profile as the root of a verified buffer.
HolmvarenProfile::Ptr roundTripLegacy(const HolmvarenProfile &profile, std::vector<uint8_t> *bufferOut = nullptr)
{
    const std::vector<uint8_t> buffer =
        legacyBuffer([&profile](LegacyBufferBuilder &b) { return writeProfileFlatBuffers(profile, b); });
    EXPECT_TRUE(verifyRoot(buffer, verifyProfileTable));
    if (bufferOut)
        *bufferOut = buffer;
    return readProfileFlatBuffers(LegacyBufferTable::root(buffer.data()));
}

TEST(ProfileTableTest, RoundTripNarrowsPlanAndProfilePointsOnly)
{
    for (const HolmvarenProfile::Ptr &profile : {longitudinalProfile(3), HolmvarenProfile::Ptr(transverseProfile(4))}) {
        const HolmvarenProfile::Ptr loaded = roundTripLegacy(*profile);
        expectSameProfile(*profile, *loaded, true);
        EXPECT_EQ(typeid(*loaded), typeid(*profile));
    }
}

TEST(ProfileTableTest, LongitudinalTableCarriesMinusOneDistancesAndNoTransverseFlag)
{
    std::vector<uint8_t> buffer;
    const HolmvarenProfile::Ptr loaded = roundTripLegacy(*longitudinalProfile(1), &buffer);
    const LegacyBufferTable root = LegacyBufferTable::root(buffer.data());
    EXPECT_EQ(root.fieldPosition(28), 0u);
    EXPECT_EQ(root.scalar<float>(30, 0.0f), -1.0f);
    EXPECT_EQ(root.scalar<float>(32, 0.0f), -1.0f);
    EXPECT_EQ(root.scalar<float>(34, 0.0f), -1.0f);
    EXPECT_FALSE(loaded->isTransverse());
}

TEST(ProfileTableTest, DefaultsAreLeftOutAndReadBack)
{
    HolmvarenTransverseProfile profile;
    profile.name = QString();
    profile.points3d = std::make_shared<HolmvarenPointCloud>();
    profile.transverseDistance = 0.0f;
    profile.transverseDistanceLeft = 1.0f;
    std::vector<uint8_t> buffer;
    const HolmvarenProfile::Ptr loaded = roundTripLegacy(profile, &buffer);
    const LegacyBufferTable root = LegacyBufferTable::root(buffer.data());
    for (uint16_t voffset : {14, 16, 18, 20, 22, 26, 32, 34})
        EXPECT_EQ(root.fieldPosition(voffset), 0u) << voffset;
    EXPECT_NE(root.fieldPosition(28), 0u);
    ASSERT_TRUE(loaded->isTransverse());
    EXPECT_TRUE(loaded->name.isNull());
    EXPECT_EQ(loaded->transverseDistance, 0.0f);
    EXPECT_EQ(static_cast<HolmvarenTransverseProfile &>(*loaded).transverseDistanceStart, 0.0f);
    EXPECT_EQ(static_cast<HolmvarenTransverseProfile &>(*loaded).transverseDistanceLeft, 1.0f);

    HolmvarenProfile named;
    named.name = QStringLiteral("");
    named.points3d = std::make_shared<HolmvarenPointCloud>();
    named.transverseDistance = -1.0f;
    const HolmvarenProfile::Ptr loadedNamed = roundTripLegacy(named, &buffer);
    EXPECT_NE(LegacyBufferTable::root(buffer.data()).fieldPosition(14), 0u);
    EXPECT_NE(LegacyBufferTable::root(buffer.data()).fieldPosition(26), 0u);
    EXPECT_FALSE(loadedNamed->name.isNull());
    EXPECT_EQ(loadedNamed->transverseDistance, -1.0f);
}

TEST(ProfileTableTest, TablesMissingWhatTheReaderNeedsAreRefused)
{
    // No origin.
    const std::vector<uint8_t> noOrigin = legacyBuffer([](LegacyBufferBuilder &b) {
        HolmvarenPointCloud cloud;
        const uint64_t points = writePointCloudTable(b, cloud);
        const double none = 0.0;
        const uint64_t noReference = 0;
        const uint64_t empty = b.createVector(&none, 0);
        const uint64_t tables = b.createOffsetVector(&noReference, 0);
        const uint64_t start = b.startTable();
        b.addOffset(12, tables);
        b.addOffset(10, empty);
        b.addOffset(8, empty);
        b.addOffset(6, empty);
        b.addOffset(4, points);
        return b.endTable(start);
    });
    EXPECT_FALSE(verifyRoot(noOrigin, verifyProfileTable));

    // A 3-D line point with two values.
    HolmvarenProfile profile;
    profile.points3d = std::make_shared<HolmvarenPointCloud>();
    profile.line3d = {Eigen::Vector3d(1, 2, 3)};
    std::vector<uint8_t> buffer =
        legacyBuffer([&profile](LegacyBufferBuilder &b) { return writeProfileFlatBuffers(profile, b); });
    ASSERT_TRUE(verifyRoot(buffer, verifyProfileTable));
    const LegacyBufferTable root = LegacyBufferTable::root(buffer.data());
    const uint64_t values = root.tableAt(12, 0).reference(8);
    const uint64_t two = 2;
    std::memcpy(buffer.data() + values, &two, sizeof(two));
    EXPECT_FALSE(verifyRoot(buffer, verifyProfileTable));
}

} // namespace

namespace {

// Single-byte corruptions (fixed seed) either fail verification or read within the
// buffer (run under AddressSanitizer to see the latter).
TEST(ProfileTableTest, CorruptBytesAreRefusedOrReadSafely)
{
    // A short buffer: one cloud point, one annotation, one point per line.
    const HolmvarenTransverseProfile::Ptr profile = transverseProfile(2);
    profile->points3d = cloudOf(1, 0.0f);
    profile->annotations.resize(1);
    profile->line2d.resize(1);
    profile->line3d.resize(1);
    const std::vector<uint8_t> original =
        legacyBuffer([&profile](LegacyBufferBuilder &b) { return writeProfileFlatBuffers(*profile, b); });
    int refused = 0;
    std::mt19937 random(20261217);
    for (int trial = 0; trial < 120; ++trial) {
        {
            const std::size_t i = random() % original.size();
            std::vector<uint8_t> buffer = original;
            buffer[i] ^= uint8_t(1 + random() % 255);
            if (!verifyRoot(buffer, verifyProfileTable)) {
                ++refused;
                continue;
            }
            const HolmvarenProfile::Ptr profile = readProfileFlatBuffers(LegacyBufferTable::root(buffer.data()));
            ASSERT_NE(profile->points3d, nullptr);
        }
    }
    EXPECT_GT(refused, 0);
}

} // namespace
