#include "products/orthophoto/TrueOrthophotoCalculation.h"

#include "camera/CompressedRgbaImageContainer.h"
#include "core/tr_exception.h"
#include "model/BlankOrthophoto.h"
#include "model/HolmvarenCloud.h"
#include "camera/BlankImageContainer.h"

#include <QCoreApplication>
#include <QDebug>
#include <QOffscreenSurface>
#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace {

#ifndef GL_MAX_SAMPLES
#define GL_MAX_SAMPLES 0x8D57
#endif
#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif
#ifndef GL_PACK_ROW_LENGTH
#define GL_PACK_ROW_LENGTH 0x0D02
#endif

const char *const VertexShader = R"(#version 130
uniform mat4 T;
in vec3 vertexPosition;
in vec3 vertexColor;
in vec2 vertexUv;
out vec3 color;
out vec2 uv;
void main()
{
    color = vertexColor;
    uv = vertexUv;
    gl_Position = T * vec4(vertexPosition, 1.0);
}
)";

// The vertex colour and the texture colour mix in squared intensities by the
// texture's alpha; every fragment is opaque.
const char *const FragmentShader = R"(#version 130
uniform bool enable_texture;
uniform sampler2D texture;
in vec3 color;
in vec2 uv;
out vec4 fragment_color;
vec3 blend(vec3 a, vec3 b, float x)
{
    return sqrt(a * a * (1.0 - x) + b * b * x);
}
void main()
{
    if (enable_texture) {
        vec4 t = texture2D(texture, uv);
        fragment_color = vec4(blend(color, t.rgb, t.a), 1.0);
    } else {
        fragment_color = vec4(color, 1.0);
    }
}
)";

Eigen::Vector3d unit(const Eigen::Vector4d &column)
{
    const double length = column.norm();
    const Eigen::Vector3d v = column.head<3>();
    return length > 0.0 ? Eigen::Vector3d(v / length) : v;
}

// The widest and highest orthophoto made: pixel indices must fit in an int.
constexpr double MaxOutputSide = 1 << 30;

// Round half away from zero.
double roundToCell(double value, double cell)
{
    return cell * std::round(value / cell);
}

} // namespace

QSize OrthoBox::outputSize(double cellSize) const
{
    return {int(std::floor(2.0 * matrix.col(0).norm() / cellSize)) + 1,
            int(std::floor(2.0 * matrix.col(1).norm() / cellSize)) + 1};
}

OrthophotoWorldInfo OrthoBox::worldInfo(double cellSize) const
{
    OrthophotoWorldInfo info;
    info.scale = {cellSize, -cellSize};
    info.skew = {0.0, 0.0};
    const Eigen::Vector3d k = topLeft();
    const Eigen::Vector3d x = xAxis();
    const Eigen::Vector3d y = yAxis();
    const double h = cellSize / 2.0;
    info.position = {k.x() + h * x.x() - h * y.x(), k.y() + h * x.y() - h * y.y()};
    return info;
}

Eigen::Vector3d OrthoBox::topLeft() const
{
    return (matrix.col(3) - matrix.col(0) + matrix.col(1)).head<3>();
}

// A side of length 0 (a source narrower than half a cell) still has one
// column or row of pixels: its axis completes the frame x, y, -z, so that
// the pixel centres and the projection stay defined.
Eigen::Vector3d OrthoBox::xAxis() const
{
    if (matrix.col(0).norm() > 0.0)
        return unit(matrix.col(0));
    const Eigen::Vector3d derived = zAxis().cross(unit(matrix.col(1)));
    return derived.norm() > 0.0 ? Eigen::Vector3d(derived.normalized()) : Eigen::Vector3d::UnitX();
}

Eigen::Vector3d OrthoBox::yAxis() const
{
    if (matrix.col(1).norm() > 0.0)
        return unit(matrix.col(1));
    const Eigen::Vector3d derived = xAxis().cross(zAxis());
    return derived.norm() > 0.0 ? Eigen::Vector3d(derived.normalized()) : Eigen::Vector3d::UnitY();
}

Eigen::Vector3d OrthoBox::zAxis() const
{
    return unit(matrix.col(2));
}

double OrthoBox::depth() const
{
    return matrix.col(2).norm();
}

TrueOrthophotoCalculation::TrueOrthophotoCalculation(const HolmvarenCloud *source)
    : mSource(source)
{
}

TrueOrthophotoCalculation::~TrueOrthophotoCalculation() = default;

bool TrueOrthophotoCalculation::createSurface()
{
    QSurfaceFormat format;
    format.setOption(QSurfaceFormat::DeprecatedFunctions);
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 0);
    format.setSwapBehavior(QSurfaceFormat::SingleBuffer);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSamples(8);
    mSurface = std::make_unique<QOffscreenSurface>();
    mSurface->setFormat(format);
    mSurface->create();
    if (!mSurface->isValid()) {
        mSurface.reset();
        qDebug() << "Surface not valid.";
        return false;
    }
    return true;
}

void TrueOrthophotoCalculation::setMaxTileSize(std::uint64_t n)
{
    mMaxTileSize = std::min(n, MaxTileSide);
}

void TrueOrthophotoCalculation::setBox(const Eigen::Vector3d &topCentre, const Eigen::Vector3d &xHalfSide,
                                       const Eigen::Vector3d &yHalfSide, const Eigen::Vector3d &depth)
{
    OrthoBox box;
    box.matrix.col(0) << xHalfSide, 0.0;
    box.matrix.col(1) << yHalfSide, 0.0;
    box.matrix.col(2) << depth, 0.0;
    box.matrix.col(3) << topCentre, 1.0;
    mBox = box;
}

void TrueOrthophotoCalculation::setWindowSide(int side)
{
    mWindowSide = std::max(1, side);
}

void TrueOrthophotoCalculation::fail(const char *message)
{
    qDebug() << message;
    throw tr_exception("TrueOrthophotoCalculation", "error_calculating");
}

void TrueOrthophotoCalculation::prepareGL()
{
    if (!mSurface)
        fail("Offscreen surface is not initialized");
    mContext = std::make_unique<QOpenGLContext>();
    mContext->setFormat(mSurface->requestedFormat());
    if (!mContext->create())
        fail("Can't create GL context.");
    if (!mContext->isValid())
        fail("GL context is not valid.");
    if (!mContext->makeCurrent(mSurface.get()))
        fail("Can't make context current.");
    QOpenGLFunctions *gl = mContext->functions();
    gl->initializeOpenGLFunctions();
    if (groundOrthophoto) {
        gl->glClearDepthf(0.0f);
        gl->glDepthFunc(GL_GREATER);
    } else {
        gl->glClearDepthf(1.0f);
        gl->glDepthFunc(GL_LESS);
    }
    gl->glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl->glEnable(GL_DEPTH_TEST);

    mProgram = std::make_unique<QOpenGLShaderProgram>();
    if (!mProgram->addShaderFromSourceCode(QOpenGLShader::Vertex, VertexShader))
        fail("Can't add vertex shader.");
    if (!mProgram->addShaderFromSourceCode(QOpenGLShader::Fragment, FragmentShader))
        fail("Can't add fragment shader.");
    mProgram->bindAttributeLocation("vertexPosition", 0);
    mProgram->bindAttributeLocation("vertexColor", 1);
    mProgram->bindAttributeLocation("vertexUv", 2);
    if (!mProgram->link())
        fail("Can't link program.");
    if (!mProgram->bind())
        fail("Can't bind program.");

    mVertexBuffer = std::make_unique<QOpenGLBuffer>(QOpenGLBuffer::VertexBuffer);
    if (!mVertexBuffer->create())
        fail("Can't create vertex buffer.");
    if (!mVertexBuffer->bind())
        fail("Can't bind vertex buffer.");
}

void TrueOrthophotoCalculation::releaseGL()
{
    if (mContext && mSurface && QOpenGLContext::currentContext() != mContext.get())
        mContext->makeCurrent(mSurface.get());
    mVertexBuffer.reset();
    mProgram.reset();
    if (mContext)
        mContext->doneCurrent();
    mContext.reset();
}

void TrueOrthophotoCalculation::uploadRecords(const void *records, std::size_t bytes, int stride, int colourOffset,
                                              int uvOffset)
{
    if (bytes > std::size_t(std::numeric_limits<int>::max()))
        fail("Vertex buffer too large.");
    mVertexBuffer->setUsagePattern(QOpenGLBuffer::StaticDraw);
    mVertexBuffer->allocate(records, int(bytes));
    mProgram->enableAttributeArray(0);
    mProgram->setAttributeBuffer(0, GL_FLOAT, 0, 3, stride);
    mProgram->enableAttributeArray(1);
    mContext->functions()->glVertexAttribPointer(1, 3, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                                                 reinterpret_cast<const void *>(std::uintptr_t(colourOffset)));
    if (uvOffset >= 0) {
        mProgram->enableAttributeArray(2);
        mProgram->setAttributeBuffer(2, GL_FLOAT, uvOffset, 2, stride);
    } else {
        mProgram->disableAttributeArray(2);
    }
}

std::uint64_t TrueOrthophotoCalculation::tileSizeLimit()
{
    QOpenGLFunctions *gl = mContext->functions();
    GLint viewport[2] = {0, 0};
    GLint texture = 0;
    gl->glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    gl->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    std::uint64_t limit = mMaxTileSize;
    for (GLint value : {viewport[0], viewport[1], texture})
        limit = std::min<std::uint64_t>(limit, std::uint64_t(std::max<GLint>(value, 1)));
    return limit;
}

std::unique_ptr<QOpenGLFramebufferObject> TrueOrthophotoCalculation::createFramebuffer(QSize size, int samples)
{
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::Depth);
    format.setTextureTarget(GL_TEXTURE_2D);
    format.setInternalTextureFormat(GL_RGBA8);
    if (samples > 0) {
        GLint maxSamples = 0;
        mContext->functions()->glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        format.setSamples(std::min(samples, int(maxSamples)));
    }
    auto framebuffer = std::make_unique<QOpenGLFramebufferObject>(size, format);
    if (!framebuffer->isValid())
        fail("Frame buffer object not valid.");
    if (!framebuffer->bind())
        fail("Can't bind frame buffer object.");
    return framebuffer;
}

OrthoBox TrueOrthophotoCalculation::effectiveBox(const Eigen::Vector3d &min, const Eigen::Vector3d &max) const
{
    if (mBox)
        return *mBox;
    const double s = cellSize;
    const double x0 = roundToCell(min.x(), s), x1 = roundToCell(max.x(), s);
    const double y0 = roundToCell(min.y(), s), y1 = roundToCell(max.y(), s);
    OrthoBox box;
    box.matrix.col(0) << (x1 - x0) / 2.0, 0.0, 0.0, 0.0;
    box.matrix.col(1) << 0.0, (y1 - y0) / 2.0, 0.0, 0.0;
    box.matrix.col(2) << 0.0, 0.0, min.z() - max.z() - 2.0 * s, 0.0;
    box.matrix.col(3) << (x1 + x0) / 2.0, (y1 + y0) / 2.0, max.z() + s, 1.0;
    return box;
}

QMatrix4x4 TrueOrthophotoCalculation::tileProjection(const OrthophotoWorldInfo &worldInfo, const QRect &pixels) const
{
    const OrthoBox &box = *mBox;
    const double s = worldInfo.scale.x();
    const double w = pixels.width(), h = pixels.height();
    const Eigen::Vector3d x = box.xAxis(), y = box.yAxis(), z = box.zAxis();
    const Origin &origin = mSource->origin();
    const Eigen::Vector3d frame = box.topLeft() + (pixels.x() + w / 2.0) * s * x - (pixels.y() + h / 2.0) * s * y -
                                  Eigen::Vector3d(origin.x, origin.y, origin.z);
    Eigen::Matrix4d view = Eigen::Matrix4d::Identity();
    view.block<3, 1>(0, 0) = x;
    view.block<3, 1>(0, 1) = y;
    view.block<3, 1>(0, 2) = -z;
    view.block<3, 1>(0, 3) = frame;

    const double right = w * s / 2.0, top = h * s / 2.0, nearPlane = 0.0, farPlane = box.depth();
    Eigen::Matrix4d projection = Eigen::Matrix4d::Zero();
    projection(0, 0) = 1.0 / right;
    projection(1, 1) = 1.0 / top;
    projection(2, 2) = -2.0 / (farPlane - nearPlane);
    projection(2, 3) = -(farPlane + nearPlane) / (farPlane - nearPlane);
    projection(3, 3) = 1.0;

    const Eigen::Matrix4d t = projection * view.inverse();
    QMatrix4x4 result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result(r, c) = float(t(r, c));
    return result;
}

std::shared_ptr<HolmvarenDOF> TrueOrthophotoCalculation::createOrthophoto(OrthophotoWorldInfo &info)
{
    Eigen::Vector3d min, max;
    mSource->boundingBox(min, max);
    const Origin &origin = mSource->origin();
    const Eigen::Vector3d shift(origin.x, origin.y, origin.z);
    mBox = effectiveBox(min + shift, max + shift);
    const double width = std::floor(2.0 * mBox->matrix.col(0).norm() / cellSize) + 1.0;
    const double height = std::floor(2.0 * mBox->matrix.col(1).norm() / cellSize) + 1.0;
    if (!(width <= MaxOutputSide && height <= MaxOutputSide))
        throw std::runtime_error(QStringLiteral("A true orthophoto of %1 x %2 pixels is too large: choose a coarser "
                                                "resolution")
                                     .arg(width, 0, 'f', 0)
                                     .arg(height, 0, 'f', 0)
                                     .toStdString());
    const QSize size = mBox->outputSize(cellSize);
    const std::uint64_t limit = tileSizeLimit();
    info = mBox->worldInfo(cellSize);
    return createBlankOrthophoto<BlankImageContainer>(size, limit, info, QImage::Format_RGB32);
}

std::vector<QRect> TrueOrthophotoCalculation::windows(QSize tile) const
{
    return tileRects(tile, std::size_t(mWindowSide));
}

void TrueOrthophotoCalculation::setWindowViewport(QSize tile, const QRect &window)
{
    // GL counts rows from the bottom; the window's rows are counted from the top.
    mContext->functions()->glViewport(-window.x(), -(tile.height() - window.y() - window.height()), tile.width(),
                                      tile.height());
}

void TrueOrthophotoCalculation::readWindow(QImage &image, const QRect &window)
{
    QOpenGLFunctions *gl = mContext->functions();
    std::vector<uchar> pixels(std::size_t(window.width()) * std::size_t(window.height()) * 4u);
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->glReadPixels(0, 0, window.width(), window.height(), GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    const std::size_t rowBytes = std::size_t(window.width()) * 4u;
    for (int r = 0; r < window.height(); ++r) {
        const uchar *from = pixels.data() + std::size_t(window.height() - 1 - r) * rowBytes;
        std::copy(from, from + rowBytes, image.scanLine(window.y() + r) + std::size_t(window.x()) * 4u);
    }
}

void TrueOrthophotoCalculation::storeTile(HolmvarenDOF::Subimage &tile, const QImage &image)
{
    auto container = std::make_unique<CompressedRgbaImageContainer>(image);
    if (image.isNull() || container->isNull())
        throw tr_exception("QmvUtils", "exception_bad_alloc");
    tile.container = std::move(container);
}
