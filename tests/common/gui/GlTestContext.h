#pragma once

#include <QImage>
#include <QMatrix4x4>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;
class QOpenGLFunctions_3_2_Compatibility;
class QOpenGLShaderProgram;

namespace korvenda::test {

// An OpenGL 3.2 compatibility context in the application's global share group,
// current on an offscreen surface, drawing into a framebuffer object with a
// depth buffer and 0 or 4 samples. Tests get one through
// KORVENDA_GL_CONTEXT_OR_SKIP, which skips where no OpenGL is available.
class GlTestContext
{
public:
    // Returns null and sets why when no usable context can be made.
    static std::unique_ptr<GlTestContext> create(QSize size, int samples, QString *why);
    ~GlTestContext();
    GlTestContext(const GlTestContext &) = delete;
    GlTestContext &operator=(const GlTestContext &) = delete;

    QSize size() const { return mSize; }
    int samples() const;
    QOpenGLContext *context() const { return mContext.get(); }
    QOpenGLFunctions_3_2_Compatibility *gl() const { return mFunctions; }

    // Makes the context current and binds the drawing framebuffer.
    void bind();
    // Clears colour (opaque) and depth (1) of the drawing framebuffer.
    void clear(QRgb colour);
    // The colour buffer, top row first, after resolving the samples.
    QImage readColor();
    // The depth buffer in [0, 1], row-major with the top row first (as
    // readColor), after resolving the samples.
    std::vector<float> readDepth();

private:
    GlTestContext() = default;
    void resolve();

    QSize mSize;
    std::unique_ptr<QOffscreenSurface> mSurface;
    std::unique_ptr<QOpenGLContext> mContext;
    QOpenGLFunctions_3_2_Compatibility *mFunctions = nullptr;
    std::unique_ptr<QOpenGLFramebufferObject> mDraw;
    std::unique_ptr<QOpenGLFramebufferObject> mResolved;
};

// The camera of one world unit per pixel: x to the right and y up over the
// whole framebuffer (pixel (i, j) from the bottom has its centre at
// (i + 0.5, j + 0.5)), looking down -z from z = 0 with the given depth range.
QMatrix4x4 pixelCamera(QSize size, float nearDistance, float farDistance);

// Builds a program from the two sources; fails the current test (and returns
// null) when any stage's compile log reports an error or the link fails,
// since Qt 5.15 may still call a program with a failed stage linked.
std::unique_ptr<QOpenGLShaderProgram> buildProgram(const QString &vertexSource, const QString &fragmentSource);

} // namespace korvenda::test

// Skips the current test without OpenGL; declares `var`, a GlTestContext.
#define KORVENDA_GL_CONTEXT_OR_SKIP(var, size, samples)                                       \
    QString var##Why;                                                                          \
    const std::unique_ptr<::korvenda::test::GlTestContext> var =                              \
        ::korvenda::test::GlTestContext::create(size, samples, &var##Why);                     \
    if (!var)                                                                                  \
    GTEST_SKIP() << var##Why.toStdString()
