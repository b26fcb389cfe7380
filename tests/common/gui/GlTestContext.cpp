#include "tests/common/gui/GlTestContext.h"

#include "core/OpenGlSupport.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions_3_2_Compatibility>
#include <QOpenGLShaderProgram>

#include <gtest/gtest.h>

namespace korvenda::test {

namespace {

const char *const kNoContext = "no OpenGL context: run under xvfb-run";

} // namespace

std::unique_ptr<GlTestContext> GlTestContext::create(QSize size, int samples, QString *why)
{
    auto fail = [why](const QString &detail) {
        if (why != nullptr)
            *why = detail.isEmpty() ? QString::fromLatin1(kNoContext)
                                    : QString::fromLatin1(kNoContext) + QStringLiteral(" (") + detail + ')';
        return nullptr;
    };
    if (!SysUtils::isOpenGlUsable())
        return fail(QString());
    QSurfaceFormat format;
    format.setVersion(3, 2);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setOption(QSurfaceFormat::DeprecatedFunctions);
    format.setDepthBufferSize(24);

    std::unique_ptr<GlTestContext> result(new GlTestContext);
    result->mSize = size;
    result->mContext = std::make_unique<QOpenGLContext>();
    result->mContext->setFormat(format);
    result->mContext->setShareContext(QOpenGLContext::globalShareContext());
    if (!result->mContext->create())
        return fail(QStringLiteral("context creation failed"));
    result->mSurface = std::make_unique<QOffscreenSurface>();
    result->mSurface->setFormat(result->mContext->format());
    result->mSurface->create();
    if (!result->mSurface->isValid() || !result->mContext->makeCurrent(result->mSurface.get()))
        return fail(QStringLiteral("no current surface"));
    result->mFunctions = result->mContext->versionFunctions<QOpenGLFunctions_3_2_Compatibility>();
    if (result->mFunctions == nullptr || !result->mFunctions->initializeOpenGLFunctions())
        return fail(QStringLiteral("no 3.2 compatibility functions"));

    QOpenGLFramebufferObjectFormat drawFormat;
    drawFormat.setAttachment(QOpenGLFramebufferObject::Depth);
    drawFormat.setSamples(samples);
    drawFormat.setInternalTextureFormat(GL_RGBA8);
    result->mDraw = std::make_unique<QOpenGLFramebufferObject>(size, drawFormat);
    QOpenGLFramebufferObjectFormat resolvedFormat;
    resolvedFormat.setAttachment(QOpenGLFramebufferObject::Depth);
    resolvedFormat.setInternalTextureFormat(GL_RGBA8);
    result->mResolved = std::make_unique<QOpenGLFramebufferObject>(size, resolvedFormat);
    if (!result->mDraw->isValid() || !result->mResolved->isValid())
        return fail(QStringLiteral("no framebuffer object"));
    if (samples > 0 && result->mDraw->format().samples() < samples)
        return fail(QStringLiteral("%1 samples not available").arg(samples));
    result->bind();
    return result;
}

GlTestContext::~GlTestContext()
{
    if (mContext && mSurface && mContext->makeCurrent(mSurface.get())) {
        mDraw.reset();
        mResolved.reset();
        mContext->doneCurrent();
    }
}

int GlTestContext::samples() const
{
    return mDraw->format().samples();
}

void GlTestContext::bind()
{
    mContext->makeCurrent(mSurface.get());
    mDraw->bind();
    mFunctions->glViewport(0, 0, mSize.width(), mSize.height());
}

void GlTestContext::clear(QRgb colour)
{
    bind();
    mFunctions->glClearColor(qRed(colour) / 255.0f, qGreen(colour) / 255.0f, qBlue(colour) / 255.0f, 1.0f);
    mFunctions->glClearDepth(1.0);
    mFunctions->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GlTestContext::resolve()
{
    mContext->makeCurrent(mSurface.get());
    const QRect whole(QPoint(0, 0), mSize);
    QOpenGLFramebufferObject::blitFramebuffer(mResolved.get(), whole, mDraw.get(), whole, GL_COLOR_BUFFER_BIT,
                                              GL_NEAREST);
    QOpenGLFramebufferObject::blitFramebuffer(mResolved.get(), whole, mDraw.get(), whole, GL_DEPTH_BUFFER_BIT,
                                              GL_NEAREST);
    mFunctions->glFinish();
}

QImage GlTestContext::readColor()
{
    resolve();
    mResolved->bind();
    QImage image(mSize, QImage::Format_RGBA8888);
    mFunctions->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    mFunctions->glReadPixels(0, 0, mSize.width(), mSize.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    mDraw->bind();
    return image.mirrored();
}

std::vector<float> GlTestContext::readDepth()
{
    resolve();
    mResolved->bind();
    const int w = mSize.width();
    const int h = mSize.height();
    std::vector<float> bottomUp(std::size_t(w) * std::size_t(h));
    mFunctions->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    mFunctions->glReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, bottomUp.data());
    mDraw->bind();
    std::vector<float> topDown(bottomUp.size());
    for (int y = 0; y < h; ++y)
        std::copy_n(bottomUp.begin() + std::ptrdiff_t(y) * w, w, topDown.begin() + std::ptrdiff_t(h - 1 - y) * w);
    return topDown;
}

QMatrix4x4 pixelCamera(QSize size, float nearDistance, float farDistance)
{
    QMatrix4x4 m;
    m.ortho(0.0f, float(size.width()), 0.0f, float(size.height()), nearDistance, farDistance);
    return m;
}

std::unique_ptr<QOpenGLShaderProgram> buildProgram(const QString &vertexSource, const QString &fragmentSource)
{
    auto program = std::make_unique<QOpenGLShaderProgram>();
    bool ok = true;
    const std::pair<QOpenGLShader::ShaderType, const QString *> stages[] = {
        {QOpenGLShader::Vertex, &vertexSource}, {QOpenGLShader::Fragment, &fragmentSource}};
    for (const auto &[type, source] : stages) {
        // Each stage on its own, so that its log is read even where the
        // program would still link.
        auto *shader = new QOpenGLShader(type, program.get());
        const bool compiled = shader->compileSourceCode(*source);
        const QString log = shader->log();
        if (!compiled || log.contains(QLatin1String("error"), Qt::CaseInsensitive)) {
            ADD_FAILURE() << (type == QOpenGLShader::Vertex ? "vertex" : "fragment")
                          << " shader does not compile: " << log.toStdString();
            ok = false;
        } else {
            program->addShader(shader);
        }
    }
    if (ok && !program->link()) {
        ADD_FAILURE() << "program does not link: " << program->log().toStdString();
        ok = false;
    }
    return ok ? std::move(program) : nullptr;
}

} // namespace korvenda::test
