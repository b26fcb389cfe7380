#pragma once

// A flat coloured ground (z = 0) photographed straight down by pinhole
// cameras 16 units above it, f = 128 px: a ground point (x, y) seen from a
// camera at (cx, cy) falls on pixel u = ppx + 8 (x - cx), v = ppy - 8 (y - cy).
// Photographs are rendered from a colour function and stored as JPEG (or
// anything a test writes) in a temporary folder.
#include "camera/Bundle.h"
#include "camera/JpegCodec.h"
#include "camera/Pinhole.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenMesh.h"
#include "model/PointXYZRGBL.h"

#include <QImage>
#include <QTemporaryDir>

#include <jpeglib.h>

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>

namespace korvenda::test {

using Rgb8 = std::array<int, 3>;

// A cloud point at q with colour c and alpha.
inline PointXYZRGBL pointAt(const Eigen::Vector3f &q, const Rgb8 &c, int alpha = 255)
{
    PointXYZRGBL p;
    p.x = q.x();
    p.y = q.y();
    p.z = q.z();
    p.red = std::uint8_t(c[0]);
    p.green = std::uint8_t(c[1]);
    p.blue = std::uint8_t(c[2]);
    p.alpha = std::uint8_t(alpha);
    return p;
}

// A flat grid of n x n vertices at the given spacing from (x0, y0, 0),
// triangulated so that every face looks up (+z), vertices of colour c.
inline HolmvarenMesh::Ptr groundGridMesh(int n, float spacing = 1.f, float x0 = 0.f, float y0 = 0.f,
                                         const Rgb8 &c = {0, 0, 0}, int alpha = 255)
{
    auto mesh = std::make_shared<HolmvarenMesh>();
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            mesh->addPoint(pointAt({x0 + spacing * float(x), y0 + spacing * float(y), 0.f}, c, alpha), false);
    mesh->resetHistory();
    const std::uint32_t side = std::uint32_t(n);
    for (std::uint32_t y = 0; y + 1 < side; ++y)
        for (std::uint32_t x = 0; x + 1 < side; ++x) {
            const std::uint32_t a = y * side + x;
            mesh->triangles().push_back({a, a + 1, a + side});
            mesh->triangles().push_back({a + 1, a + side + 1, a + side});
        }
    return mesh;
}

// Writes a four-component (CMYK) JPEG of one sample everywhere.
inline bool writeCmykJpeg(const QString &path, int width, int height, const std::array<unsigned char, 4> &sample)
{
    std::FILE *file = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!file)
        return false;
    {
        JpegCompressor compressor(file);
        jpeg_compress_struct *c = compressor.get();
        c->image_width = JDIMENSION(width);
        c->image_height = JDIMENSION(height);
        c->input_components = 4;
        c->in_color_space = JCS_CMYK;
        jpeg_set_defaults(c);
        jpeg_set_quality(c, 100, TRUE);
        jpeg_start_compress(c, TRUE);
        std::vector<unsigned char> row(std::size_t(width) * 4);
        for (int x = 0; x < width; ++x)
            std::copy(sample.begin(), sample.end(), row.begin() + long(x) * 4);
        while (c->next_scanline < c->image_height) {
            JSAMPROW pointer = row.data();
            jpeg_write_scanlines(c, &pointer, 1);
        }
        jpeg_finish_compress(c);
    }
    return std::fclose(file) == 0;
}

class ColoringScene
{
public:
    static constexpr double Height = 16.0;
    static constexpr double Focal = 128.0;

    explicit ColoringScene(int width = 161, int height = 121)
        : ColoringScene(std::make_unique<HolmvarenImageSet>(), nullptr, width, height)
    {
    }
    // Builds the scene in target (a project's image set), which must outlive the scene.
    explicit ColoringScene(HolmvarenImageSet &target, int width = 161, int height = 121)
        : ColoringScene(nullptr, &target, width, height)
    {
    }

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    double ppx() const { return (mWidth - 1) / 2.0; }
    double ppy() const { return (mHeight - 1) / 2.0; }

    // Adds a view looking down from (cx, cy, Height); its file is fileName.
    void addView(Bundle::Id id, double cx, double cy, const QString &fileName)
    {
        Bundle &bundle = *imageSet.bundle();
        Eigen::Matrix3d rotation = Eigen::Vector3d(1.0, -1.0, -1.0).asDiagonal();
        bundle.poses[id] = Pose(rotation, Eigen::Vector3d(cx, cy, Height));
        Bundle::View view;
        view.id_view = id;
        view.id_pose = id;
        view.id_intrinsic = 0;
        view.image_path = fileName;
        bundle.views[id] = view;
        imageSet.syncMetadata();
    }

    // Renders the ground's colour function as seen by view id into its file (JPEG, quality 100).
    void renderView(Bundle::Id id, const std::function<Rgb8(double x, double y)> &ground)
    {
        const Eigen::Vector3d c = imageSet.bundle()->poses.at(id).center();
        renderPixels(id, [&](int column, int row) {
            return ground(c.x() + (column - ppx()) * Height / Focal, c.y() - (row - ppy()) * Height / Focal);
        });
    }

    void renderPixels(Bundle::Id id, const std::function<Rgb8(int column, int row)> &pixel,
                      QImage::Format format = QImage::Format_RGB888)
    {
        QImage image(mWidth, mHeight, format);
        for (int row = 0; row < mHeight; ++row)
            for (int column = 0; column < mWidth; ++column) {
                const Rgb8 c = pixel(column, row);
                if (format == QImage::Format_Grayscale8)
                    image.scanLine(row)[column] = uchar(c[0]);
                else
                    image.setPixel(column, row, qRgb(c[0], c[1], c[2]));
            }
        const QString path = imageSet.imagePath(id);
        if (!image.save(path, path.endsWith(QLatin1String(".png")) ? "PNG" : "JPG", 100))
            throw std::runtime_error("cannot write " + path.toStdString());
    }

    // Eighteen views (ids 1 to 18) over a 200 x 200 ground, three rows of six,
    // rendered from ground.
    void addEighteenViews(const std::function<Rgb8(double x, double y)> &ground)
    {
        Bundle::Id id = 1;
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 6; ++column, ++id) {
                addView(id, 20.0 + 32.0 * column, 40.0 + 60.0 * row, QStringLiteral("v%1.jpg").arg(id));
                renderView(id, ground);
            }
    }

    QTemporaryDir dir;

private:
    std::unique_ptr<HolmvarenImageSet> mOwned;

public:
    HolmvarenImageSet &imageSet;

private:
    ColoringScene(std::unique_ptr<HolmvarenImageSet> owned, HolmvarenImageSet *target, int width, int height)
        : mOwned(std::move(owned)), imageSet(target ? *target : *mOwned), mWidth(width), mHeight(height)
    {
        imageSet.setDirectory(QDir(dir.path()));
        CameraIntrinsicParameters intrinsic;
        intrinsic.camera = std::make_shared<Pinhole>(width, height, nullptr, Focal, (width - 1) / 2.0,
                                                     (height - 1) / 2.0);
        intrinsic.camera->updateIntrinsic();
        static_cast<Pinhole &>(*intrinsic.camera).updateValidRadius();
        imageSet.bundle()->intrinsics[0] = intrinsic;
    }

    int mWidth;
    int mHeight;
};

} // namespace korvenda::test
