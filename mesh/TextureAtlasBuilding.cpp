// oneTBB before Qt: TBB declares members named emit.
#include "mesh/TextureAtlasBuilding.h"

#include "camera/CompressedRgbaImageContainer.h"
#include "core/Approximator.h"

#include <QDebug>

#include <iostream>

namespace {

HolmvarenMesh::Texture textureOf(const QImage &image, std::vector<std::uint64_t> triangles)
{
    HolmvarenMesh::Texture texture;
    texture.image = std::make_unique<CompressedRgbaImageContainer>(image);
    texture.triangles = std::move(triangles);
    return texture;
}

} // namespace

MeshTextureData assembleTextureAtlases(const std::vector<Patch> &patches,
                                       const std::vector<TexturePatch> &texturePatches,
                                       const std::vector<TextureAtlasData> &atlases, const std::vector<HolmvarenMesh::Triangle> &meshTriangles,
                                       unsigned level, Approximator::Proxy *progress)
{
    std::shared_ptr<Approximator::Stepper> stepper;
    if (progress) {
        std::size_t total = 0;
        for (const TextureAtlasData &atlas : atlases)
            for (const auto &entry : atlas.patch_positions)
                total += std::size_t(entry.second.r.width()) * std::size_t(entry.second.r.height());
        stepper = progress->cast<Approximator::Stepper>(total);
    }
    MeshTextureData data;
    data.triangleUvIds.assign(meshTriangles.size(), HolmvarenMesh::UvTriple{0, 0, 0});
    std::vector<bool> textured(patches.size(), false);
    for (const TextureAtlasData &atlas : atlases) {
        if (progress)
            progress->checkPoint();
        QImage image(int(atlas.width), int(atlas.height), QImage::Format_RGB32);
        image.fill(Qt::black);
        std::vector<std::uint64_t> triangles;
        const float atlasW = float(atlas.width), atlasH = float(atlas.height);
        for (const auto &[p, position] : atlas.patch_positions) {
            const QRect &r = position.r;
            const TexturePatch &patch = texturePatches.at(p);
            if (patch.image.size() != r.size()) {
                qDebug() << "buildTextureAtlases"
                         << "\"sizes do not match:\" << pair.first << corrected_size << patch_position.r.size() ="
                         << "sizes do not match:" << p << patch.image.size() << r.size();
                continue;
            }
            for (int i = 0; i < r.height(); ++i) {
                const QRgb *in = reinterpret_cast<const QRgb *>(patch.image.constScanLine(i));
                QRgb *out = reinterpret_cast<QRgb *>(image.scanLine(r.top() + i)) + r.left();
                std::copy(in, in + r.width(), out);
            }
            const std::vector<std::uint32_t> &faces = patches.at(p).faces;
            triangles.insert(triangles.end(), faces.begin(), faces.end());
            std::map<std::uint32_t, std::uint32_t> local;
            for (const auto &[vertex, uv] : patch.textureCoordinates) {
                const float u = (float(r.width()) * uv[0] + float(r.left())) / atlasW;
                const float v = 1.0f - (float(r.height()) * (1.0f - uv[1]) + float(r.top())) / atlasH;
                local.emplace(vertex, std::uint32_t(data.uvPositions.size()));
                data.uvPositions.push_back(HolmvarenMesh::UvPosition{u, v});
            }
            // Look-ups first, so a missing vertex leaves no half-written triples.
            std::vector<HolmvarenMesh::UvTriple> triples;
            triples.reserve(faces.size());
            for (const std::uint32_t face : faces) {
                const HolmvarenMesh::Triangle &corners = meshTriangles.at(face);
                triples.push_back({local.at(corners[0]), local.at(corners[1]), local.at(corners[2])});
            }
            for (std::size_t k = 0; k < faces.size(); ++k)
                data.triangleUvIds[faces[k]] = triples[k];
            textured[p] = true;
            if (stepper)
                stepper->step(std::size_t(r.width()) * std::size_t(r.height()));
        }
        if (level > 0)
            image = image.scaled(int(atlas.width >> level), int(atlas.height >> level), Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
        data.textures.push_back(textureOf(image, std::move(triangles)));
    }
    if (progress)
        progress->checkPoint();
    std::vector<std::uint64_t> untextured;
    for (std::size_t p = 0; p < patches.size(); ++p) {
        if (textured[p])
            continue;
        if (patches[p].label != NoViewLabel)
            std::cout << "Patch " << p << " of view " << patches[p].label
                      << " has no place in any texture atlas; its triangles stay untextured" << std::endl;
        untextured.insert(untextured.end(), patches[p].faces.begin(), patches[p].faces.end());
    }
    const auto n = std::uint32_t(data.uvPositions.size());
    data.uvPositions.push_back(HolmvarenMesh::UvPosition{0.5f, 0.5f});
    for (const std::uint64_t t : untextured)
        data.triangleUvIds.at(t) = HolmvarenMesh::UvTriple{n, n, n};
    QImage transparent(1, 1, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    data.textures.push_back(textureOf(transparent, std::move(untextured)));
    return data;
}

void replaceMeshTextureData(HolmvarenMesh &mesh, MeshTextureData &&data)
{
    mesh.textures() = std::move(data.textures);
    mesh.uvPositions() = std::move(data.uvPositions);
    mesh.triangleUvIds() = std::move(data.triangleUvIds);
    mesh.cloudModelChanged(HolmvarenCloud::ChangeAll);
    mesh.texturesChanged();
}
