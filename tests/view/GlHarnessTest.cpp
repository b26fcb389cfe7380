#include "model/HolmvarenPointCloud.h"
#include "tests/common/TestHelpers.h"
#include "tests/common/gui/GlTestContext.h"
#include "tests/common/gui/GuiTestHelpers.h"

#include <QCoreApplication>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions_3_2_Compatibility>
#include <QOpenGLShaderProgram>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace korvenda::test;

namespace {

const QSize kSize(64, 64);
const QRgb kBackground = qRgb(22, 40, 48);

const char *const kVertex = R"(#version 130
in vec3 position;
in vec4 color;
uniform mat4 camera;
uniform vec3 offset;
out vec4 pointColor;
void main()
{
    gl_Position = camera * vec4(position + offset, 1.0);
    pointColor = color;
}
)";

const char *const kFragment = R"(#version 130
in vec4 pointColor;
out vec4 fragColor;
void main()
{
    fragColor = pointColor;
}
)";

// 16 colours on a 4 x 4 grid of pixel centres, each one unit higher than the
// last, around a project position far from the origin.
struct Scene
{
    HolmvarenPointCloud cloud;
    std::vector<ExpectedPixel> pixels;
    std::vector<float> depths;
    // The eye: the cloud's origin minus the offset handed to the shader.
    double eye[3] = {5e6 - 20.0, 5e6 - 20.0, 800.0};
};

void buildScene(Scene &scene)
{
    scene.cloud.setOrigin(Origin{5e6, 5e6, 300.0});
    for (int k = 0; k < 16; ++k) {
        const int i = k % 4;
        const int j = k / 4;
        PointXYZRGBL p;
        p.x = float(-9.5 + 12 * i);
        p.y = float(-9.5 + 12 * j);
        p.z = float(k);
        p.red = std::uint8_t(255 - 15 * k);
        p.green = std::uint8_t(15 * k);
        p.blue = std::uint8_t((37 * k) % 256);
        scene.cloud.addPoint(p, true);
        // Screen position: local + origin - eye = local + (20, 20); rows count from the top.
        const int column = 10 + 12 * i;
        const int row = kSize.height() - 1 - (10 + 12 * j);
        scene.pixels.push_back({column, row, qRgb(p.red, p.green, p.blue)});
        // Eye-space z = k - 500; over the depth range 0..1000 that is 0.5 - k / 1000.
        scene.depths.push_back(float(0.5 - k / 1000.0));
    }
}

QImage render(GlTestContext &gl, const Scene &scene, std::vector<float> *depth)
{
    auto program = buildProgram(QString::fromLatin1(kVertex), QString::fromLatin1(kFragment));
    if (!program)
        return QImage();
    gl.clear(kBackground);
    auto *f = gl.gl();
    f->glEnable(GL_DEPTH_TEST);
    f->glDepthFunc(GL_LESS);
    f->glPointSize(1.0f);
    QOpenGLBuffer buffer(QOpenGLBuffer::VertexBuffer);
    buffer.create();
    buffer.bind();
    buffer.allocate(scene.cloud.pointsBegin(), int(scene.cloud.size() * sizeof(PointXYZRGBL)));
    program->bind();
    program->setUniformValue("camera", pixelCamera(gl.size(), 0.0f, 1000.0f));
    const Origin &o = scene.cloud.origin();
    program->setUniformValue("offset", QVector3D(float(o.x - scene.eye[0]), float(o.y - scene.eye[1]),
                                                 float(o.z - scene.eye[2])));
    const GLuint position = GLuint(program->attributeLocation("position"));
    const GLuint color = GLuint(program->attributeLocation("color"));
    f->glEnableVertexAttribArray(position);
    f->glEnableVertexAttribArray(color);
    f->glVertexAttribPointer(position, 3, GL_FLOAT, GL_FALSE, sizeof(PointXYZRGBL), nullptr);
    // The record holds blue, green, red, alpha: GL_BGRA puts them in order.
    f->glVertexAttribPointer(color, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(PointXYZRGBL),
                             reinterpret_cast<const void *>(offsetof(PointXYZRGBL, blue)));
    f->glDrawArrays(GL_POINTS, 0, GLsizei(scene.cloud.size()));
    f->glDisableVertexAttribArray(position);
    f->glDisableVertexAttribArray(color);
    program->release();
    buffer.release();
    if (depth != nullptr)
        *depth = gl.readDepth();
    return gl.readColor();
}

class GlHarness : public ::testing::TestWithParam<int>
{
};

} // namespace

TEST_P(GlHarness, PointCloudFarFromOriginLandsOnItsPixels)
{
    const int samples = GetParam();
    KORVENDA_GL_CONTEXT_OR_SKIP(gl, kSize, samples);
    Scene scene;
    buildScene(scene);
    std::vector<float> depth;
    const QImage first = render(*gl, scene, &depth);
    ASSERT_FALSE(first.isNull());
    saveScreenshot(first.scaled(kSize * 4), samples == 0 ? QString() : QStringLiteral("msaa"));

    const int tolerance = samples == 0 ? 0 : 2;
    expectPixels(first, scene.pixels, tolerance);
    expectBackgroundElsewhere(first, scene.pixels, kBackground, tolerance);
    for (std::size_t k = 0; k < scene.pixels.size(); ++k) {
        const ExpectedPixel &p = scene.pixels[k];
        EXPECT_NEAR(depth[std::size_t(p.y) * kSize.width() + p.x], scene.depths[k], 1e-6) << "point " << k;
    }
    EXPECT_EQ(depth[0], 1.0f) << "the background keeps the cleared depth";

    const QImage second = render(*gl, scene, nullptr);
    EXPECT_EQ(first, second) << "a second render differs";
}

INSTANTIATE_TEST_SUITE_P(Samples, GlHarness, ::testing::Values(0, 4));

TEST(GlHarnessPrograms, AFailedStageFailsTheBuild)
{
    KORVENDA_GL_CONTEXT_OR_SKIP(gl, QSize(4, 4), 0);
    const QString broken = QStringLiteral("#version 130\nout vec4 fragColor;\nvoid main() { fragColor = nothing; }\n");
    EXPECT_NONFATAL_FAILURE(EXPECT_EQ(buildProgram(QString::fromLatin1(kVertex), broken), nullptr),
                            "fragment shader does not compile");
}

TEST(GlHarnessWithoutOpenGl, SkipsWithItsReason)
{
    if (qEnvironmentVariableIsSet("KORVENDA_GL_HARNESS_CHILD"))
        GTEST_SKIP() << "inside the child run";
    struct Case
    {
        const char *name;
        bool withDisplay;
        const char *mesaVersion;
    };
    // No display gives the offscreen platform without OpenGL; OpenGL 3.1 is below what the views need.
    const Case cases[] = {{"no display", false, nullptr}, {"OpenGL 3.1", true, "3.1"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.withDisplay && !qEnvironmentVariableIsSet("DISPLAY"))
            continue;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!c.withDisplay) {
            environment.remove(QStringLiteral("DISPLAY"));
            environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        }
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (c.mesaVersion != nullptr)
            environment.insert(QStringLiteral("MESA_GL_VERSION_OVERRIDE"), QString::fromLatin1(c.mesaVersion));
        environment.insert(QStringLiteral("KORVENDA_GL_HARNESS_CHILD"), QStringLiteral("1"));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=Samples/GlHarness.PointCloudFarFromOriginLandsOnItsPixels/0")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("no OpenGL context: run under xvfb-run"))) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  SKIPPED ]"))) << output.toStdString();
    }
}

TEST(ImageComparison, ToleranceAndShareOfDifferingPixels)
{
    const QImage reference = [] {
        QImage image(64, 64, QImage::Format_ARGB32);
        image.fill(kBackground);
        return image;
    }();
    struct Case
    {
        const char *name;
        int changed;
        int delta;
        bool matches;
        long long differing;
    };
    // 64 x 64 = 4096 pixels, so 4 differing pixels are within 0.1 % and 5 are not.
    const Case cases[] = {
        {"identical", 0, 0, true, 0},
        {"within-tolerance", 50, 2, true, 0},
        {"four-off", 4, 3, true, 4},
        {"five-off", 5, 3, false, 5},
    };
    for (const Case &c : cases) {
        QImage actual = reference.copy();
        for (int i = 0; i < c.changed; ++i)
            actual.setPixel(i, i / 10, qRgb(22 + c.delta, 40, 48));
        const ImageComparison result = compareImages(actual, reference, QString::fromLatin1(c.name));
        EXPECT_TRUE(result.sameSize) << c.name;
        EXPECT_EQ(result.matches, c.matches) << c.name;
        EXPECT_EQ(result.differing, c.differing) << c.name;
        EXPECT_EQ(result.diffPath.isEmpty(), c.differing == 0) << c.name;
        if (!result.diffPath.isEmpty()) {
            EXPECT_EQ(QImage(result.diffPath).pixel(0, 0), qRgb(255, 0, 0)) << c.name;
        }
    }
    EXPECT_FALSE(compareImages(reference.copy(0, 0, 32, 32), reference, QStringLiteral("size")).matches);
}
