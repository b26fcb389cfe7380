#include "products/orthophoto/PointCloudTrueOrthophotoCalculation.h"

#include "core/Approximator.h"
#include "core/tr_exception.h"
#include "model/HolmvarenPointCloud.h"
#include "model/PointFilters.h"
#include "products/orthophoto/TrueOrthophotoCleanUp.h"

#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOffscreenSurface>
#include <QOpenGLShaderProgram>

#include <algorithm>
#include <cmath>

namespace {

struct PointVertex
{
    float x, y, z;
    std::uint8_t red, green, blue, unused;
};
static_assert(sizeof(PointVertex) == 16, "the vertex record is 16 bytes");

} // namespace

PointCloudTrueOrthophotoCalculation::PointCloudTrueOrthophotoCalculation(const HolmvarenPointCloud *cloud)
    : TrueOrthophotoCalculation(cloud)
    , mCloud(cloud)
{
}

QSize PointCloudTrueOrthophotoCalculation::largestTileSize(const std::vector<HolmvarenDOF::Subimage> &tiles)
{
    QSize size(0, 0);
    for (const HolmvarenDOF::Subimage &tile : tiles)
        size = size.expandedTo(QSize(int(tile.width()), int(tile.height())));
    return size;
}

void PointCloudTrueOrthophotoCalculation::uploadPoints()
{
    // Pixel (i, j) covers K + [i, i + 1) s x - [j, j + 1) s y: a point moves
    // to the centre of the pixel it falls in, so it lands in that one pixel.
    const OrthoBox &box = *mBox;
    const double s = cellSize;
    const Origin &origin = mCloud->origin();
    const Eigen::Vector3d shift(origin.x, origin.y, origin.z);
    const Eigen::Vector3d corner = box.topLeft();
    const Eigen::Vector3d x = box.xAxis(), y = box.yAxis();
    const PointClassPredicate visible = PointClassPredicate::fromVisibleClasses(*mCloud);

    std::vector<PointVertex> vertices;
    vertices.reserve(mCloud->size());
    for (std::size_t i = 0; i < mCloud->size(); ++i) {
        const PointXYZRGBL &p = mCloud->point(i);
        if (!visible(p))
            continue;
        const Eigen::Vector3d world = Eigen::Vector3d(p.x, p.y, p.z) + shift;
        const double u = (world - corner).dot(x) / s;
        const double v = (corner - world).dot(y) / s;
        const Eigen::Vector3d local =
            world + (std::floor(u) + 0.5 - u) * s * x - (std::floor(v) + 0.5 - v) * s * y - shift;
        vertices.push_back({float(local.x()), float(local.y()), float(local.z()), p.red, p.green, p.blue, 0});
    }
    mVertexCount = vertices.size();
    uploadRecords(vertices.data(), vertices.size() * sizeof(PointVertex), int(sizeof(PointVertex)), 12, -1);
    mProgram->setUniformValue("enable_texture", 0);
}

std::shared_ptr<HolmvarenDOF> PointCloudTrueOrthophotoCalculation::run(Approximator::Proxy *proxy)
{
    if (mCloud->size() == 0)
        return nullptr;
    std::unique_ptr<QOpenGLFramebufferObject> framebuffer;
    try {
        prepareGL();
        OrthophotoWorldInfo info;
        std::shared_ptr<HolmvarenDOF> dof = createOrthophoto(info);
        const QSize largest = largestTileSize(dof->subimages());
        framebuffer = createFramebuffer(largest.boundedTo(QSize(mWindowSide, mWindowSide)), 0);
        uploadPoints();
        std::shared_ptr<Approximator::Stepper> stepper;
        if (proxy != nullptr) {
            std::size_t pixels = 0;
            for (const HolmvarenDOF::Subimage &tile : dof->subimages())
                pixels += tile.width() * tile.height();
            stepper = proxy->cast<Approximator::Stepper>(pixels);
        }
        const auto checkPoint = [&stepper] {
            if (stepper)
                stepper->checkPoint();
        };
        const auto step = [&stepper](std::size_t n) {
            if (stepper)
                stepper->step(n);
        };

        QOpenGLFunctions *gl = mContext->functions();
        for (HolmvarenDOF::Subimage &tile : dof->subimages()) {
            checkPoint();
            const QSize size(int(tile.width()), int(tile.height()));
            QImage rendered(size, QImage::Format_ARGB32);
            if (rendered.isNull())
                throw tr_exception("QmvUtils", "exception_bad_alloc");
            mProgram->setUniformValue("T", tileProjection(info, QRect(tile.offset, size)));
            for (const QRect &window : windows(size)) {
                setWindowViewport(size, window);
                gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                gl->glDrawArrays(GL_POINTS, 0, GLsizei(mVertexCount));
                readWindow(rendered, window);
            }
            storeTile(tile, TrueOrthophotoCleanUp::cleanUp(rendered, int(radius), checkPoint, step));
        }
        framebuffer.reset();
        releaseGL();
        return dof;
    } catch (...) {
        if (framebuffer && mContext)
            mContext->makeCurrent(mSurface.get());
        framebuffer.reset();
        releaseGL();
        throw;
    }
}
