#pragma once

#include "io/avro/Decoder.h"
#include "io/avro/Encoder.h"
#include "io/avro/Schema.h"
#include "io/avro/Stream.h"
#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"
#include "io/base/DataFile.h"
#include "io/base/FileStreams.h"
#include "io/base/LegacyBufferBuilder.h"
#include "io/base/LegacyBufferTable.h"
#include "io/base/LegacyBufferVerifier.h"
#include "tests/common/AvroTestSupport.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace korvenda::test {

// The named types a record file needs, in definition order.
inline const QStringList &pointCloudTypes()
{
    static const QStringList types{"Vector3d", "Vector3f", "ColorRGBA", "Tuple2l", "PointCloudPointClass",
                                   "PointCloudPointClassMap", "PointCloud"};
    return types;
}

inline const QStringList &meshTypes()
{
    static const QStringList types{"Vector3d", "Vector3f", "ColorRGBA", "Tuple3i", "Size", "Image",
                                   "ImageTwoComponent", "MeshTextureUV", "MeshTexture", "MeshVertexRecords",
                                   "Full3dMesh", "Regular2dMesh"};
    return types;
}

inline const QStringList &contourLineTypes()
{
    static const QStringList types{"Vector3d", "Vector3f", "ContourLinePoints", "ContourLinePointsMap", "ContourLine"};
    return types;
}

inline const QStringList &imageSetTypes()
{
    static const QStringList types{
        "Matrix3d", "Vector2d", "Vector3d", "AngleAxisd", "PointD", "ColorRGB", "Size", "BundleView", "BundleViewMap",
        "BundleCameraShutterType", "BundleCamera", "BundleCameraIntrinsicParameters",
        "BundleCameraIntrinsicParametersMap", "BundlePoseMotion", "BundlePose", "BundlePoseMap", "BundlePosePrior",
        "BundlePosePriorMap", "BundleGroundControlPointObservation", "BundleGroundControlPointObservationMap",
        "BundleGroundControlPoint", "BundleGroundControlPointMap", "BundleGroundControlPointPrior",
        "BundleGroundControlPointPriorMap", "BundleLandmarkObservation", "BundleLandmarkObservationMap",
        "BundleLandmark", "BundleLandmarkMap", "Bundle", "BundleMetadataTagMakeModel", "BundleMetadataTagCalibrated",
        "BundleMetadataTagGeolocation", "BundleMetadataTagOrientation", "BundleMetadataTagRtkPrecision",
        "BundleMetadataTags", "BundleMetadata", "BundleMetadataMap", "ImageSet"};
    return types;
}

inline const QStringList &orthophotoTypes()
{
    static const QStringList types{"Vector2d", "Vector3d", "PointI", "MatrixXd", "Image", "ImageTwoComponent",
                                   "OrthophotoDataGainsMap", "OrthophotoData", "OrthophotoWorldInfo",
                                   "OrthophotoSubimage", "Orthophoto"};
    return types;
}

// The orthophoto types with the whole image set in place of a stand-in.
inline QStringList orthophotoWithImageSetTypes()
{
    QStringList types = imageSetTypes();
    for (const QString &type : orthophotoTypes())
        if (!types.contains(type))
            types << type;
    return types;
}

// A record file over the record resources: "_types" (a union of null, the
// stub definitions and every type listed) and one field "object" of type root.
inline QString recordFileSchema(const QStringList &types, const QString &root,
                                const QStringList &stubs = QStringList())
{
    QStringList definitions{"\"null\""};
    definitions << stubs;
    for (const QString &type : types) {
        QFile file(":/avro/records/" + type + ".json");
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << type.toStdString();
        definitions << QString::fromUtf8(file.readAll()).trimmed();
    }
    return QString(R"({"type": "record", "name": "RecordFile", "fields": [{"name": "_types", "type": [%1]}, )"
                   R"({"name": "object", "type": "%2"}]})")
        .arg(definitions.join(", "), root);
}

inline avro::ValidSchema compiled(const QString &json)
{
    return avro::compileJsonSchemaFromString(json.toStdString());
}

inline void writeRecordFile(const QString &path, const avro::ValidSchema &schema,
                            const std::function<void(HolmvarenAvro::CachingEncoder &)> &codec)
{
    HolmvarenAvro::writeDataFile(HolmvarenAvro::openFileOutputStream(path, 0, nullptr), schema, codec);
}

inline void readRecordFile(const QString &path, const avro::ValidSchema &schema,
                           const std::function<void(HolmvarenAvro::CachingDecoder &)> &codec)
{
    HolmvarenAvro::readDataFile(HolmvarenAvro::openFileInputStream(path, nullptr), schema, codec);
}

// A finished legacy buffer whose root is the table that build returns.
inline std::vector<uint8_t> legacyBuffer(const std::function<uint64_t(LegacyBufferBuilder &)> &build)
{
    LegacyBufferBuilder builder;
    builder.finish(build(builder));
    return std::vector<uint8_t>(builder.data(), builder.data() + builder.size());
}

// Writes an Avro array of n items (one block, none when n is 0); item(i) writes each.
inline void encodeArray(avro::Encoder &e, int n, const std::function<void(int)> &item)
{
    e.arrayStart();
    if (n > 0) {
        e.setItemCount(size_t(n));
        for (int i = 0; i < n; ++i) {
            e.startItem();
            item(i);
        }
    }
    e.arrayEnd();
}

// Runs read over an Avro binary decoder of bytes.
inline void readAvroBytes(const QByteArray &bytes, const std::function<void(avro::Decoder &)> &read)
{
    avro::MemoryInputStream in(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
    const avro::DecoderPtr d = avro::binaryDecoder();
    d->init(in);
    read(*d);
}

inline bool verifyRoot(const std::vector<uint8_t> &buffer, const LegacyBufferVerifier::TableCheck &check)
{
    LegacyBufferVerifier verifier(buffer.data(), buffer.size());
    return verifier.verifyBuffer(check);
}

} // namespace korvenda::test
