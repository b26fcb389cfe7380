#include "io/formats/OBJLoadSaveFormat.h"

#include "camera/CompressedRgbaImageContainer.h"
#include "io/formats/FileCoordinates.h"
#include "io/formats/FormatProgress.h"
#include "io/formats/LoadSaveMessages.h"
#include "io/formats/TokenReader.h"
#include "model/HolmvarenMesh.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <algorithm>

namespace {

const QString kLabel = QStringLiteral("OBJ");

class ParseError
{
};

constexpr long long kAbsent = -1;
constexpr long long kInvalid = -2;

// Resolves a 1-based OBJ index (negative: counted back from the last of
// count entries) to a 0-based one.
long long resolveIndex(bool present, int index, std::size_t count)
{
    const auto n = static_cast<long long>(count);
    if (!present)
        return kAbsent;
    if (index > 0 && index <= n)
        return index - 1;
    if (index < 0 && -static_cast<long long>(index) <= n)
        return n + index;
    return kInvalid;
}

// The state of one OBJ load.
class ObjReader
{
public:
    ObjReader(HolmvarenMesh &mesh, const FileCoordinates &coordinates, const QDir &folder)
        : mMesh(mesh), mCoordinates(coordinates), mFolder(folder)
    {
        // UV index 0 is the neutral (0.5, 0.5); the file's k-th "vt" is index k.
        mMesh.uvPositions().push_back({0.5f, 0.5f});
    }

    void line(const QString &text)
    {
        const QStringList fields = splitFields(text);
        if (fields.isEmpty() || fields[0].startsWith(QLatin1Char('#')))
            return;
        mTokens.load(fields.mid(1));
        const QString keyword = fields[0];
        if (keyword == QLatin1String("mtllib"))
            materialLibrary();
        else if (keyword == QLatin1String("usemtl"))
            useMaterial();
        else if (keyword == QLatin1String("v"))
            vertex();
        else if (keyword == QLatin1String("vt"))
            textureCoordinate();
        else if (keyword == QLatin1String("f"))
            face();
    }

    void finish()
    {
        // Without its material file the mesh is untextured.
        if (mLibrary.isEmpty() || !readMaterials())
            mAnyUv = false;
        std::vector<HolmvarenMesh::UvTriple> &uvIds = mMesh.triangleUvIds();
        if (!mAnyUv) {
            uvIds.clear();
            mMesh.uvPositions().clear();
            mMesh.textures().clear();
            return;
        }
        // Triangles without texture coordinates look up the neutral entry.
        uvIds.resize(mMesh.triangles().size(), HolmvarenMesh::UvTriple{0, 0, 0});
    }

private:
    void check() const
    {
        if (!mTokens.good())
            throw ParseError();
    }

    void materialLibrary()
    {
        QString name;
        mTokens.readString(name);
        check();
        mLibrary = mFolder.absoluteFilePath(name);
    }

    void useMaterial()
    {
        QString name;
        mTokens.readString(name);
        check();
        mCurrent = mMaterials.indexOf(name);
        if (mCurrent < 0) {
            mMaterials << name;
            mMesh.textures().emplace_back();
            mCurrent = mMaterials.size() - 1;
        }
    }

    void vertex()
    {
        double x = 0, y = 0, z = 0;
        mTokens.readDouble(x).readDouble(y).readDouble(z);
        float color[3] = {0.5f, 0.5f, 0.5f};
        if (mTokens.remaining() > 2)
            mTokens.readFloat(color[0]).readFloat(color[1]).readFloat(color[2]);
        check();
        const Eigen::Vector3d position = mCoordinates.fromFile(x, y, z);
        if (mAnchor.anchor(position))
            mMesh.setOrigin(mAnchor.origin());
        PointXYZRGBL point;
        mAnchor.place(position, point);
        point.red = static_cast<std::uint8_t>(int(color[0] * 255));
        point.green = static_cast<std::uint8_t>(int(color[1] * 255));
        point.blue = static_cast<std::uint8_t>(int(color[2] * 255));
        mMesh.points()->push_back(point);
    }

    void textureCoordinate()
    {
        double u = 0, v = 0;
        mTokens.readDouble(u).readDouble(v);
        check();
        mMesh.uvPositions().push_back({static_cast<float>(u), static_cast<float>(v)});
    }

    void face()
    {
        if (mTokens.remaining() < 3)
            return;
        std::vector<long long> vertices;
        std::vector<long long> textures;
        const std::size_t vertexCount = mMesh.points()->size();
        const std::size_t uvCount = mMesh.uvPositions().size() - 1;
        while (mTokens.remaining() > 0) {
            const TokenReader::FaceVertex corner = mTokens.readFaceVertex();
            const long long v = resolveIndex(corner.hasVertex, corner.vertex, vertexCount);
            const long long t = resolveIndex(corner.hasTexture, corner.texture, uvCount);
            if (v < 0 || t == kInvalid)
                throw ParseError();
            vertices.push_back(v);
            textures.push_back(t);
        }
        const bool withUv = mCurrent >= 0 && std::all_of(textures.begin(), textures.end(), [](long long t) {
                                return t >= 0;
                            });
        for (std::size_t k = 1; k + 1 < vertices.size(); ++k) {
            const std::size_t index = mMesh.triangles().size();
            mMesh.triangles().push_back({std::uint32_t(vertices[0]), std::uint32_t(vertices[k]),
                                         std::uint32_t(vertices[k + 1])});
            if (!withUv)
                continue;
            // The file's 1-based texture index is the mesh's UV index.
            std::vector<HolmvarenMesh::UvTriple> &uvIds = mMesh.triangleUvIds();
            uvIds.resize(index, HolmvarenMesh::UvTriple{0, 0, 0});
            uvIds.push_back({std::uint32_t(textures[0] + 1), std::uint32_t(textures[k] + 1),
                             std::uint32_t(textures[k + 1] + 1)});
            mMesh.texture(mCurrent).triangles.push_back(index);
            mAnyUv = true;
        }
    }

    bool readMaterials()
    {
        QFile file(mLibrary);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        int target = mMaterials.isEmpty() ? -1 : 0;
        while (!file.atEnd()) {
            const QStringList fields = splitFields(QString::fromUtf8(file.readLine()));
            if (fields.isEmpty() || fields[0].startsWith(QLatin1Char('#')))
                continue;
            mTokens.load(fields.mid(1));
            const QString keyword = fields[0];
            if (keyword == QLatin1String("newmtl")) {
                QString name;
                mTokens.readString(name);
                check();
                target = mMaterials.indexOf(name);
            } else if (keyword == QLatin1String("Kd") && target >= 0 && mTokens.remaining() >= 3) {
                float rgb[3] = {0, 0, 0};
                mTokens.readFloat(rgb[0]).readFloat(rgb[1]).readFloat(rgb[2]);
                check();
                QImage pixel(1, 1, QImage::Format_RGB32);
                pixel.fill(0xFF000000u | (uint(int(rgb[0] * 255)) & 0xFF) << 16 |
                           (uint(int(rgb[1] * 255)) & 0xFF) << 8 | (uint(int(rgb[2] * 255)) & 0xFF));
                mMesh.texture(target).image = std::make_unique<CompressedRgbaImageContainer>(pixel);
            } else if (keyword == QLatin1String("map_Kd") && target >= 0) {
                QString name;
                mTokens.readString(name);
                check();
                const QImage image(mFolder.absoluteFilePath(name));
                mMesh.texture(target).image = std::make_unique<CompressedRgbaImageContainer>(image);
            }
        }
        return true;
    }

    HolmvarenMesh &mMesh;
    const FileCoordinates &mCoordinates;
    QDir mFolder;
    TokenReader mTokens;
    QStringList mMaterials;
    int mCurrent = -1;
    QString mLibrary;
    OriginAnchor mAnchor;
    bool mAnyUv = false;
};

} // namespace

LoadSaveResult OBJLoadSaveFormat<HolmvarenMesh>::load(LoadSaveOptions &options,
                                                      std::shared_ptr<HolmvarenMesh> &mesh) const
{
    const FileCoordinates coordinates(options);
    QFile file(options.fileName);
    if (!file.open(QIODevice::ReadOnly))
        return loadSaveError("load_mesh_error", kLabel, "file_error");
    FormatProgress progress(options, static_cast<std::size_t>(file.size()));
    ObjReader reader(*mesh, coordinates, QFileInfo(options.fileName).absoluteDir());
    qint64 reported = 0;
    try {
        while (!file.atEnd()) {
            reader.line(QString::fromUtf8(file.readLine()));
            const qint64 position = file.pos();
            progress.units(static_cast<std::size_t>(position - reported));
            reported = position;
        }
        reader.finish();
    } catch (const ParseError &) {
        return loadSaveError("load_mesh_error", kLabel, "parse_error");
    }
    return {};
}
