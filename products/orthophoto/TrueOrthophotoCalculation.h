#pragma once

#include "model/HolmvarenDOF.h"
#include "model/OrthophotoWorldInfo.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include <QMatrix4x4>
#include <QRect>
#include <QSize>

#include <Eigen/Core>

class HolmvarenCloud;
class QOffscreenSurface;
class QOpenGLBuffer;
class QOpenGLContext;
class QOpenGLFramebufferObject;
class QOpenGLShaderProgram;

namespace Approximator {
class Proxy;
}

// The volume a true orthophoto renders: columns c0 (half the first
// horizontal side, the image's column direction), c1 (half the second side,
// towards the image's top), c2 (depth from the top face to the bottom face)
// and c3 (centre of the top face). It holds c3 + u c0 + v c1 + w c2 for u, v
// in [-1, 1] and w in [0, 1].
struct OrthoBox
{
    Eigen::Matrix4d matrix = Eigen::Matrix4d::Identity();

    // floor(2 |c0| / s) + 1 by floor(2 |c1| / s) + 1 pixels.
    QSize outputSize(double cellSize) const;
    // North-up, cells of cellSize, origin at the centre of the top-left pixel
    // (half a cell inside the top-left corner K = c3 - c0 + c1), no rotation.
    OrthophotoWorldInfo worldInfo(double cellSize) const;

    // K, the top-left corner of the top face.
    Eigen::Vector3d topLeft() const;
    // c0, c1, c2 divided by their lengths. A zero c0 or c1 gives the axis
    // that completes the frame x, y, -z (+x or +y when that is undefined);
    // a zero c2 stays zero.
    Eigen::Vector3d xAxis() const;
    Eigen::Vector3d yAxis() const;
    Eigen::Vector3d zAxis() const;
    // |c2|
    double depth() const;
};

// Renders geometry inside a box orthographically off-screen with OpenGL into
// a tiled, georeferenced orthophoto; the depth test keeps the surface nearest
// the top face (with groundOrthophoto the farthest). The surface is made and
// the object destroyed on the GUI thread; run may be called on any one
// thread at a time and makes its own context, released at its end whatever
// happens. GL failures throw the translated "error_calculating" of context
// TrueOrthophotoCalculation; a stop throws "stopped".
class TrueOrthophotoCalculation
{
public:
    // Largest tile side, whatever is asked.
    static constexpr std::uint64_t MaxTileSide = 16384;
    // Largest frame buffer side: bigger tiles are drawn window by window,
    // each through the whole tile's projection and viewport.
    static constexpr int DefaultWindowSide = 4096;

    explicit TrueOrthophotoCalculation(const HolmvarenCloud *source);
    virtual ~TrueOrthophotoCalculation();
    TrueOrthophotoCalculation(const TrueOrthophotoCalculation &) = delete;
    TrueOrthophotoCalculation &operator=(const TrueOrthophotoCalculation &) = delete;

    // A null result when the source has no points.
    virtual std::shared_ptr<HolmvarenDOF> run(Approximator::Proxy *proxy) = 0;

    // GUI thread. Makes the off-screen surface (OpenGL 3.0 compatibility,
    // deprecated functions, single buffer, 8 samples); false when it is not
    // valid.
    bool createSurface();

    // The maximum tile size becomes min(n, 16384).
    void setMaxTileSize(std::uint64_t n);
    std::uint64_t maxTileSize() const { return mMaxTileSize; }
    void setBox(const Eigen::Vector3d &topCentre, const Eigen::Vector3d &xHalfSide, const Eigen::Vector3d &yHalfSide,
                const Eigen::Vector3d &depth);
    const std::optional<OrthoBox> &box() const { return mBox; }
    // Test hook: the largest frame buffer side (at least 1).
    void setWindowSide(int side);

    // World units per output pixel.
    double cellSize = 1.0;
    // Keep the lowest surface instead of the highest.
    bool groundOrthophoto = false;

    // The set box, or the source's bounding box (world coordinates) snapped
    // to the cell grid in x and y and reaching one cell above the highest
    // and below the lowest point.
    OrthoBox effectiveBox(const Eigen::Vector3d &min, const Eigen::Vector3d &max) const;
    // The projection that draws the pixels of the orthophoto inside
    // pixels (offset and size in the orthophoto) from the source's local
    // coordinates; depth 0 at the top face, 1 at the bottom face.
    QMatrix4x4 tileProjection(const OrthophotoWorldInfo &worldInfo, const QRect &pixels) const;

protected:
    // Makes the context current on the surface, sets the depth test, builds
    // the program and binds a new vertex buffer.
    void prepareGL();
    // Deletes the vertex buffer, the program and the context; the surface stays.
    void releaseGL();
    // Uploads the vertex records (GL_STATIC_DRAW) and points the attributes
    // at them: position 3 floats at 0, colour 3 normalised bytes at
    // colourOffset, texture coordinate 2 floats at uvOffset (-1: none).
    void uploadRecords(const void *records, std::size_t bytes, int stride, int colourOffset, int uvOffset);
    // min(maximum tile size, the viewport and texture limits).
    std::uint64_t tileSizeLimit();
    // A bound frame buffer with a depth attachment and RGBA8 colour, with
    // min(samples, GL_MAX_SAMPLES) samples when samples > 0.
    std::unique_ptr<QOpenGLFramebufferObject> createFramebuffer(QSize size, int samples);
    // The box of the source (stored), its blank orthophoto of tiles at most
    // tileSizeLimit a side, and its world info. Throws std::runtime_error for
    // an output of more than 2^30 pixels a side.
    std::shared_ptr<HolmvarenDOF> createOrthophoto(OrthophotoWorldInfo &info);
    // The windows a tile of this size is drawn in, in its own pixels.
    std::vector<QRect> windows(QSize tile) const;
    // The viewport of the whole tile, shifted so that the frame buffer holds
    // window: the tile's projection draws the very pixels it draws whole.
    void setWindowViewport(QSize tile, const QRect &window);
    // Reads the bound frame buffer's bottom-left window.size() pixels into
    // image at window's position, top row first.
    void readWindow(QImage &image, const QRect &window);
    // Stores image as the tile's image (compressed); throws the translated
    // "exception_bad_alloc" of context QmvUtils when it cannot.
    static void storeTile(HolmvarenDOF::Subimage &tile, const QImage &image);
    // Throws the translated "error_calculating" after logging message.
    [[noreturn]] static void fail(const char *message);

    const HolmvarenCloud *mSource;
    std::uint64_t mMaxTileSize = MaxTileSide;
    std::optional<OrthoBox> mBox;
    int mWindowSide = DefaultWindowSide;
    std::unique_ptr<QOpenGLContext> mContext;
    std::unique_ptr<QOpenGLShaderProgram> mProgram;
    std::unique_ptr<QOpenGLBuffer> mVertexBuffer;
    std::unique_ptr<QOffscreenSurface> mSurface;
};
