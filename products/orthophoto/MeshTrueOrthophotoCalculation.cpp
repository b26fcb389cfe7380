#include "products/orthophoto/MeshTrueOrthophotoCalculation.h"

#include "camera/AbstractImageContainer.h"
#include "core/Approximator.h"
#include "core/tr_exception.h"
#include "model/HolmvarenMesh.h"

#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>

#include <cstring>
#include <new>

namespace {

#ifndef GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif

// Samples asked for a tile's frame buffer (the driver may give fewer).
constexpr int TileSamples = 8;

struct MeshVertex
{
    float x, y, z;
    float u, v;
    std::uint8_t red, green, blue, unused;
};
static_assert(sizeof(MeshVertex) == 24, "the vertex record is 24 bytes");

MeshVertex vertexOf(const HolmvarenMesh &mesh, std::uint32_t index, float u, float v)
{
    const PointXYZRGBL &p = mesh.point(index);
    return {p.x, p.y, p.z, u, v, p.red, p.green, p.blue, 0};
}

} // namespace

MeshTrueOrthophotoCalculation::MeshTrueOrthophotoCalculation(const HolmvarenMesh *mesh)
    : TrueOrthophotoCalculation(mesh)
    , mMesh(mesh)
{
}

std::vector<MeshTrueOrthophotoCalculation::DrawRange> MeshTrueOrthophotoCalculation::uploadVertices()
{
    const HolmvarenMesh &mesh = *mMesh;
    std::vector<MeshVertex> vertices;
    std::vector<DrawRange> ranges;
    if (!mesh.hasTextures()) {
        vertices.reserve(mesh.triangles().size() * 3);
        for (const HolmvarenMesh::Triangle &triangle : mesh.triangles())
            for (std::uint32_t corner : triangle)
                vertices.push_back(vertexOf(mesh, corner, 0.0f, 0.0f));
        ranges.emplace_back(0, std::int64_t(vertices.size()));
    } else {
        const bool hasUvs = mesh.triangleUvIds().size() == mesh.triangles().size();
        for (const HolmvarenMesh::Texture &page : mesh.textures()) {
            const std::int64_t first = std::int64_t(vertices.size());
            for (std::uint64_t t : page.triangles) {
                const HolmvarenMesh::Triangle &triangle = mesh.triangles()[t];
                for (std::size_t k = 0; k < 3; ++k) {
                    // A mesh without texture coordinates samples its pages at (0, 0).
                    HolmvarenMesh::UvPosition uv;
                    if (hasUvs)
                        uv = mesh.uvPosition(mesh.triangleUvId(t)[k]);
                    vertices.push_back(vertexOf(mesh, triangle[k], uv.u, uv.v));
                }
            }
            ranges.emplace_back(first, std::int64_t(vertices.size()) - first);
        }
    }
    uploadRecords(vertices.data(), vertices.size() * sizeof(MeshVertex), int(sizeof(MeshVertex)), 20, 12);
    mProgram->setUniformValue("texture", 0);
    mProgram->setUniformValue("enable_texture", 1);
    return ranges;
}

std::shared_ptr<HolmvarenDOF> MeshTrueOrthophotoCalculation::run(Approximator::Proxy *proxy)
{
    if (mMesh->size() == 0)
        return nullptr;
    try {
        prepareGL();
        OrthophotoWorldInfo info;
        std::shared_ptr<HolmvarenDOF> dof = createOrthophoto(info);
        const std::vector<DrawRange> ranges = uploadVertices();
        QOpenGLFunctions *gl = mContext->functions();
        GLfloat anisotropy = 1.0f;
        gl->glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
        while (gl->glGetError() != GL_NO_ERROR) {
        }
        const std::size_t pages = mMesh->textures().size();
        std::shared_ptr<Approximator::Stepper> stepper;
        if (proxy != nullptr)
            stepper = proxy->cast<Approximator::Stepper>(dof->subimages().size() * pages);

        for (HolmvarenDOF::Subimage &tile : dof->subimages()) {
            if (stepper)
                stepper->checkPoint();
            const QRect tileRect(tile.offset, QSize(int(tile.width()), int(tile.height())));
            QImage image(tileRect.size(), QImage::Format_ARGB32);
            if (image.isNull())
                throw tr_exception("QmvUtils", "exception_bad_alloc");
            mProgram->setUniformValue("T", tileProjection(info, tileRect));
            for (const QRect &window : windows(tileRect.size())) {
                auto framebuffer = createFramebuffer(window.size(), TileSamples);
                setWindowViewport(tileRect.size(), window);
                gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                for (std::size_t i = 0; i < ranges.size(); ++i) {
                    std::unique_ptr<QOpenGLTexture> texture;
                    const QImage page = i < pages ? mMesh->texture(i).image->image().mirrored() : QImage();
                    if (!page.isNull()) {
                        texture = std::make_unique<QOpenGLTexture>(page, QOpenGLTexture::GenerateMipMaps);
                        texture->setMaximumAnisotropy(anisotropy);
                        texture->setMinMagFilters(QOpenGLTexture::LinearMipMapLinear, QOpenGLTexture::Linear);
                        texture->bind(0);
                        if (!texture->isBound(0))
                            fail("Texture not bound.");
                        mProgram->setUniformValue("enable_texture", 1);
                    } else {
                        mProgram->setUniformValue("enable_texture", 0);
                    }
                    gl->glDrawArrays(GL_TRIANGLES, GLint(ranges[i].first), GLsizei(ranges[i].second));
                    if (stepper && window.topLeft() == QPoint(0, 0))
                        stepper->step(1);
                }
                // Resolve the samples into a plain frame buffer and read it.
                auto resolved = createFramebuffer(window.size(), 0);
                const QRect area(QPoint(0, 0), window.size());
                QOpenGLFramebufferObject::blitFramebuffer(resolved.get(), area, framebuffer.get(), area,
                                                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
                resolved->bind();
                readWindow(image, window);
            }
            storeTile(tile, image);
        }
        releaseGL();
        return dof;
    } catch (...) {
        releaseGL();
        throw;
    }
}
