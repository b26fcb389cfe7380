#include "io/formats/PLYLoadSaveFormat.h"

#include "core/Approximator.h"
#include "io/formats/FileCoordinates.h"
#include "io/formats/FormatIdentity.h"
#include "io/formats/FormatProgress.h"
#include "io/formats/LoadSaveMessages.h"
#include "io/ply/PlyReader.h"
#include "io/ply/PlyWriter.h"
#include "model/HolmvarenMesh.h"
#include "model/HolmvarenPointCloud.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <type_traits>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const QString kLabel = QStringLiteral("PLY");

template <typename T> constexpr bool kIsMesh = std::is_same_v<T, HolmvarenMesh>;

template <typename T> const char *saveErrorKey()
{
    return kIsMesh<T> ? "save_mesh_error" : "save_point_cloud_error";
}

template <typename T> const char *loadErrorKey()
{
    return kIsMesh<T> ? "load_mesh_error" : "load_point_cloud_error";
}

struct SaveSettings
{
    bool worldCoordinates;
    bool colors;
    bool normals;
};

void declareVertices(ply::Writer &writer, const HolmvarenCloud &cloud, const SaveSettings &settings)
{
    writer.addComment(formats::ProgramTitle);
    writer.addElement("vertex", cloud.size());
    const ply::Type coordinate = settings.worldCoordinates ? ply::Type::Float64 : ply::Type::Float32;
    for (const char *name : {"x", "y", "z"})
        writer.addProperty(name, coordinate);
    if (settings.colors) {
        for (const char *name : {"red", "green", "blue"})
            writer.addProperty(name, ply::Type::UInt8);
    }
    if (settings.normals) {
        for (const char *name : {"nx", "ny", "nz", "confidence", "value"})
            writer.addProperty(name, ply::Type::Float32);
    }
}

void writeVertices(ply::Writer &writer, const HolmvarenCloud &cloud, const SaveSettings &settings,
                   const FileCoordinates &coordinates, FormatProgress &progress)
{
    const Origin offset = settings.worldCoordinates ? cloud.origin() : Origin{};
    const double lengthFactor = coordinates.lengthFactor();
    for (const PointXYZRGBL *point = cloud.pointsBegin(); point != cloud.pointsEnd(); ++point) {
        const Eigen::Vector3d position = coordinates.toFile(offset, *point);
        writer.write(position.x());
        writer.write(position.y());
        writer.write(position.z());
        if (settings.colors) {
            writer.write(point->red);
            writer.write(point->green);
            writer.write(point->blue);
        }
        if (settings.normals) {
            writer.write(point->normalX);
            writer.write(point->normalY);
            writer.write(point->normalZ);
            writer.write(point->confidence);
            writer.write(point->scale / lengthFactor);
        }
        progress.unit();
    }
}

// Writes the whole file of cloud (and the faces of a mesh) to device.
template <typename T>
void writePly(QIODevice &device, const T &object, ply::Format format, const SaveSettings &settings,
              const FileCoordinates &coordinates, FormatProgress &progress)
{
    ply::Writer writer(device, format);
    declareVertices(writer, object, settings);
    if constexpr (kIsMesh<T>) {
        writer.addElement("face", object.triangles().size());
        writer.addListProperty("vertex_indices", ply::Type::UInt8, ply::Type::UInt32);
    }
    writer.writeHeader();
    writeVertices(writer, object, settings, coordinates, progress);
    if constexpr (kIsMesh<T>) {
        for (const HolmvarenMesh::Triangle &triangle : object.triangles()) {
            writer.write(3);
            for (std::uint32_t index : triangle)
                writer.write(index);
            progress.unit();
        }
    }
    writer.finish();
}

template <typename T> std::size_t saveUnits(const T &object)
{
    if constexpr (kIsMesh<T>)
        return object.size() + object.triangles().size();
    else
        return object.size();
}

// Value slots of the vertex properties the loaders read.
enum Slot { X, Y, Z, Red, Green, Blue, NormalX, NormalY, NormalZ, Confidence, Value, SlotCount };

struct SlotName
{
    const char *name;
    Slot slot;
};

constexpr SlotName kSlotNames[] = {
    {"x", X},
    {"y", Y},
    {"z", Z},
    {"red", Red},
    {"green", Green},
    {"blue", Blue},
    {"diffuse_red", Red},
    {"diffuse_green", Green},
    {"diffuse_blue", Blue},
    {"nx", NormalX},
    {"ny", NormalY},
    {"nz", NormalZ},
    {"confidence", Confidence},
    {"value", Value},
};

bool isNormalSlot(Slot slot)
{
    return slot == NormalX || slot == NormalY || slot == NormalZ;
}

// A colour value: truncated toward zero to 16 bits, of which the low 8 are kept.
std::uint8_t colorByte(double value)
{
    if (std::isnan(value))
        return 0;
    const double clamped = std::clamp(std::trunc(value), -32768.0, 32767.0);
    return static_cast<std::uint8_t>(static_cast<std::int16_t>(clamped) & 0xFF);
}

// Reads every vertex into object's point vector, sized at the first vertex.
class VertexLoader
{
public:
    VertexLoader(const ply::Element &element, bool withNormals, HolmvarenCloud &cloud,
                 const FileCoordinates &coordinates)
        : mCloud(cloud), mCoordinates(coordinates)
    {
        mSlots.assign(element.properties.size(), -1);
        for (const SlotName &entry : kSlotNames) {
            const int p = element.find(entry.name);
            if (p < 0 || element.properties[p].isList || (!withNormals && isNormalSlot(entry.slot)))
                continue;
            mSlots[p] = entry.slot;
            mPresent[entry.slot] = true;
        }
        mCount = mPresent[X] ? element.count : 0;
    }

    std::uint64_t count() const { return mCount; }
    bool hasNormals() const { return mPresent[NormalX]; }
    bool readsAnything() const
    {
        return std::any_of(mSlots.begin(), mSlots.end(), [](int slot) { return slot >= 0; });
    }

    void operator()(std::uint64_t i, const ply::Record &record, FormatProgress &progress)
    {
        if (i >= mCount)
            throw ply::DataError("vertex without x");
        std::array<double, SlotCount> values{};
        for (std::size_t p = 0; p < mSlots.size(); ++p) {
            if (mSlots[p] >= 0)
                values[mSlots[p]] = record.value(p);
        }
        const Eigen::Vector3d position = mCoordinates.fromFile(values[X], values[Y], values[Z]);
        if (mAnchor.anchor(position)) {
            mCloud.setOrigin(mAnchor.origin());
            mCloud.points()->resize(mCount);
        }
        PointXYZRGBL &point = (*mCloud.points())[i];
        mAnchor.place(position, point);
        if (mPresent[Red])
            point.red = colorByte(values[Red]);
        if (mPresent[Green])
            point.green = colorByte(values[Green]);
        if (mPresent[Blue])
            point.blue = colorByte(values[Blue]);
        point.normalX = static_cast<float>(values[NormalX]);
        point.normalY = static_cast<float>(values[NormalY]);
        point.normalZ = static_cast<float>(values[NormalZ]);
        point.confidence = static_cast<float>(values[Confidence]);
        point.scale = static_cast<float>(values[Value] * mCoordinates.lengthFactor());
        progress.unit();
    }

private:
    HolmvarenCloud &mCloud;
    const FileCoordinates &mCoordinates;
    std::vector<int> mSlots;
    std::array<bool, SlotCount> mPresent{};
    std::uint64_t mCount = 0;
    OriginAnchor mAnchor;
};

// Appends the faces of the mesh as triangle fans, each index checked against the vertex count.
class FaceLoader
{
public:
    FaceLoader(int property, std::uint64_t vertexCount, std::uint64_t faceCount, HolmvarenMesh &mesh)
        : mProperty(property), mVertexCount(vertexCount), mFaceCount(faceCount), mMesh(mesh)
    {
    }

    void operator()(std::uint64_t i, const ply::Record &record, FormatProgress &progress)
    {
        // Sized once, when the reader has checked the counts against the data.
        if (i == 0)
            mMesh.triangles().reserve(mMesh.triangles().size() + mFaceCount);
        const std::vector<double> &corners = record.list(mProperty);
        for (double corner : corners) {
            if (!(corner >= 0.0 && corner < static_cast<double>(mVertexCount)) || corner != std::floor(corner))
                throw ply::DataError("face index out of range");
        }
        for (std::size_t k = 1; k + 1 < corners.size(); ++k) {
            mMesh.triangles().push_back({static_cast<std::uint32_t>(corners[0]), static_cast<std::uint32_t>(corners[k]),
                                         static_cast<std::uint32_t>(corners[k + 1])});
        }
        progress.unit();
    }

private:
    int mProperty;
    std::uint64_t mVertexCount;
    std::uint64_t mFaceCount;
    HolmvarenMesh &mMesh;
};

int faceIndexProperty(const ply::Element &face)
{
    for (const char *name : {"vertex_indices", "vertex_index"}) {
        const int p = face.find(name);
        if (p >= 0 && face.properties[p].isList)
            return p;
    }
    return -1;
}

std::uint64_t elementCount(const ply::Header &header, const char *name)
{
    const int e = header.find(name);
    return e < 0 ? 0 : header.elements[e].count;
}

// Reads the body of a cloud or mesh file whose header reader holds.
template <typename T>
void readPly(ply::Reader &reader, T &object, const FileCoordinates &coordinates, Approximator::Proxy *proxy)
{
    const ply::Header &header = reader.header();
    const int vertexElement = header.find("vertex");
    std::optional<VertexLoader> vertices;
    if (vertexElement >= 0)
        vertices.emplace(header.elements[vertexElement], !kIsMesh<T>, object, coordinates);
    const std::uint64_t vertexCount = vertices ? vertices->count() : 0;
    if constexpr (!kIsMesh<T>)
        object.setHasNormals(vertices && vertices->hasNormals());

    Approximator::Proxy *vertexProxy = proxy;
    Approximator::Proxy *faceProxy = nullptr;
    std::uint64_t faceCount = 0;
    std::optional<FaceLoader> faces;
    if constexpr (kIsMesh<T>) {
        const int faceElement = header.find("face");
        const int property = faceElement < 0 ? -1 : faceIndexProperty(header.elements[faceElement]);
        if (property >= 0) {
            faceCount = elementCount(header, "face");
            faces.emplace(property, vertexCount, faceCount, object);
        }
        if (proxy) {
            const std::shared_ptr<Approximator::Main> main = proxy->asMain(2);
            main->setPhase(0, Approximator::Fn::Constant(1.0),
                           QStringLiteral("HolmvarenMeshCloud::loadAsPly::vertices"), double(vertexCount));
            main->setPhase(1, Approximator::Fn::Constant(1.0),
                           QStringLiteral("HolmvarenMeshCloud::loadAsPly::triangles"), double(faceCount));
            vertexProxy = &main->proxy(0);
            faceProxy = &main->proxy(1);
        }
    }
    FormatProgress vertexProgress(vertexProxy, vertexCount);
    if (vertices && vertices->readsAnything()) {
        reader.onElement("vertex", [&](std::uint64_t i, const ply::Record &record) {
            (*vertices)(i, record, vertexProgress);
        });
    }
    std::optional<FormatProgress> faceProgress;
    if (faces) {
        faceProgress.emplace(faceProxy, faceCount);
        reader.onElement("face",
                         [&](std::uint64_t i, const ply::Record &record) { (*faces)(i, record, *faceProgress); });
    }
    reader.read();
}

} // namespace

template <typename T> LoadSaveResult PLYLoadSaveFormat<T>::save(LoadSaveOptions &options, const T &object) const
{
    const FileCoordinates coordinates(options);
    FormatProgress progress(options, saveUnits(object));
    const SaveSettings settings{worldCoordinates, colors, normals && object.hasNormals()};
    QSaveFile file(options.fileName);
    if (!file.open(QIODevice::WriteOnly))
        return loadSaveError(saveErrorKey<T>(), kLabel, "write_error");
    try {
        writePly(file, object, binary ? ply::Format::BinaryLittleEndian : ply::Format::Ascii, settings, coordinates,
                 progress);
    } catch (const ply::Error &) {
        return loadSaveError(saveErrorKey<T>(), kLabel, "write_error");
    }
    if (!file.commit())
        return loadSaveError(saveErrorKey<T>(), kLabel, "write_error");
    return {};
}

template <typename T>
LoadSaveResult PLYLoadSaveFormat<T>::load(LoadSaveOptions &options, std::shared_ptr<T> &object) const
{
    const FileCoordinates coordinates(options);
    QFile file(options.fileName);
    if (!file.open(QIODevice::ReadOnly))
        return loadSaveError(loadErrorKey<T>(), kLabel, "file_error");
    std::unique_ptr<ply::Reader> reader;
    try {
        reader = std::make_unique<ply::Reader>(file);
    } catch (const ply::Error &) {
        return loadSaveError(loadErrorKey<T>(), kLabel, "file_error");
    }
    try {
        readPly(*reader, *object, coordinates, options.progress);
    } catch (const ply::Error &) {
        return loadSaveError(loadErrorKey<T>(), kLabel, "parse_error");
    }
    return {};
}

template class PLYLoadSaveFormat<HolmvarenPointCloud>;
template class PLYLoadSaveFormat<HolmvarenMesh>;

QString saveVolumeMeshPly(const LoadSaveOptions &options, bool &ok, const std::shared_ptr<HolmvarenMesh> &mesh,
                          const char *name, Approximator::Proxy *progress)
{
    const QFileInfo target(options.fileName);
    const QString fileName = QStringLiteral("%1-%2.ply").arg(target.baseName(), QString::fromUtf8(name));
    PLYLoadSaveFormat<HolmvarenMesh> format;
    LoadSaveOptions meshOptions;
    meshOptions.fileName = target.absoluteDir().absoluteFilePath(fileName);
    meshOptions.progress = progress;
    meshOptions.csHandler = options.csHandler;
    const LoadSaveResult result = format.save(meshOptions, *mesh);
    ok = ok && (result.code & 1) != 0;
    return fileName;
}
