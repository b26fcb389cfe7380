#include "tools/synthetic/Render.h"

#include "tools/synthetic/Noise.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cctype>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <thread>

namespace synthetic {

namespace {

// A standard normal number from the hash of a pixel, channel and seed.
double hashNormal(int x, int y, std::uint32_t seed)
{
    constexpr double kTwoPi = 6.283185307179586;
    const double u = 1.0 - unit(hash(x, y, seed));
    const double v = unit(hash(x, y, seed ^ 0x5bd1e995u));
    return std::sqrt(-2.0 * std::log(u)) * std::cos(kTwoPi * v);
}

// Separable Gaussian blur of a three-channel float image, edges clamped.
void blurImage(std::vector<float> &pixels, int width, int height, double sigma, int threads)
{
    const int radius = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
    std::vector<double> kernel(2 * radius + 1);
    double total = 0.0;
    for (int i = -radius; i <= radius; ++i)
        total += kernel[i + radius] = std::exp(-0.5 * i * i / (sigma * sigma));
    for (double &k : kernel)
        k /= total;
    std::vector<float> temporary(pixels.size());
    parallelRows(height, threads, [&](int y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                double sum = 0.0;
                for (int i = -radius; i <= radius; ++i)
                    sum += kernel[i + radius] * pixels[3 * (y * width + std::clamp(x + i, 0, width - 1)) + c];
                temporary[3 * (y * width + x) + c] = static_cast<float>(sum);
            }
    });
    parallelRows(height, threads, [&](int y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                double sum = 0.0;
                for (int i = -radius; i <= radius; ++i)
                    sum += kernel[i + radius] * temporary[3 * (std::clamp(y + i, 0, height - 1) * width + x) + c];
                pixels[3 * (y * width + x) + c] = static_cast<float>(sum);
            }
    });
}

} // namespace

void parallelRows(int rows, int threads, const std::function<void(int)> &body)
{
    if (threads <= 0)
        threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::min(threads, std::max(rows, 1));
    std::atomic<int> next{0};
    const auto work = [&] {
        for (int row = next++; row < rows; row = next++)
            body(row);
    };
    std::vector<std::thread> workers;
    for (int i = 1; i < threads; ++i)
        workers.emplace_back(work);
    work();
    for (std::thread &worker : workers)
        worker.join();
}

RenderedView render(const World &world, const Intrinsics &camera, const Pose &pose, const RenderOptions &options)
{
    const int width = camera.width;
    const int height = camera.height;
    const int s = std::max(1, options.supersampling);
    std::vector<float> pixels(static_cast<std::size_t>(3) * width * height);
    RenderedView view;
    if (options.depth)
        view.depth.assign(static_cast<std::size_t>(width) * height, 0.0f);
    parallelRows(height, options.threads, [&](int y) {
        for (int x = 0; x < width; ++x) {
            Colour sum = Colour::Zero();
            for (int j = 0; j < s; ++j)
                for (int i = 0; i < s; ++i) {
                    const Eigen::Vector2d sample(x - 0.5 + (i + 0.5) / s, y - 0.5 + (j + 0.5) / s);
                    double distance;
                    sum += world.radiance(pixelRay(camera, pose, sample), distance);
                }
            sum /= double(s * s);
            for (int c = 0; c < 3; ++c)
                pixels[3 * (static_cast<std::size_t>(y) * width + x) + c] = static_cast<float>(sum[c]);
            if (options.depth) {
                const Eigen::Vector2d centre(x, y);
                const Ray ray = pixelRay(camera, pose, centre);
                double distance;
                if (world.intersect(ray, std::numeric_limits<double>::infinity(), distance)) {
                    const Eigen::Vector3d point = ray.origin + distance * ray.direction;
                    const double t = camera.type == CameraType::Spherical ? 0.0 : camera.timeAtRow(y);
                    const double depth =
                        camera.type == CameraType::Spherical ? distance : pose.toCamera(point, t).z();
                    view.depth[static_cast<std::size_t>(y) * width + x] = static_cast<float>(depth);
                }
            }
        }
    });
    if (options.blur > 0.0)
        blurImage(pixels, width, height, options.blur, options.threads);
    view.image = QImage(width, height, QImage::Format_RGB888);
    parallelRows(height, options.threads, [&](int y) {
        uchar *line = view.image.scanLine(y);
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                double value = 255.0 * pixels[3 * (static_cast<std::size_t>(y) * width + x) + c];
                if (options.noise > 0.0)
                    value += options.noise * hashNormal(x, y, options.noiseSeed * 3u + static_cast<std::uint32_t>(c));
                line[3 * x + c] = static_cast<uchar>(std::lround(std::clamp(value, 0.0, 255.0)));
            }
    });
    return view;
}

bool writePfm(const QString &path, int width, int height, const std::vector<float> &values)
{
    if (values.size() != static_cast<std::size_t>(width) * height)
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray header = QStringLiteral("Pf\n%1 %2\n-1\n").arg(width).arg(height).toLatin1();
    file.write(header);
    QByteArray row(static_cast<int>(sizeof(float)) * width, '\0');
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const float v = values[static_cast<std::size_t>(y) * width + x];
            std::uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            for (int b = 0; b < 4; ++b)
                row[4 * x + b] = static_cast<char>((bits >> (8 * b)) & 0xffu);
        }
        file.write(row);
    }
    return file.commit();
}

std::vector<float> readPfm(const QString &path, int &width, int &height)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open " + path.toStdString());
    const QByteArray data = file.readAll();
    // Three whitespace-separated header tokens after "Pf", then one byte.
    QList<QByteArray> tokens;
    int position = 0;
    while (tokens.size() < 4 && position < data.size()) {
        while (position < data.size() && std::isspace(static_cast<unsigned char>(data[position])))
            ++position;
        const int start = position;
        while (position < data.size() && !std::isspace(static_cast<unsigned char>(data[position])))
            ++position;
        tokens.append(data.mid(start, position - start));
    }
    ++position;
    bool okWidth = false, okHeight = false, okScale = false;
    if (tokens.size() != 4 || tokens[0] != "Pf")
        throw std::runtime_error("not a grey PFM file: " + path.toStdString());
    width = tokens[1].toInt(&okWidth);
    height = tokens[2].toInt(&okHeight);
    const double scale = tokens[3].toDouble(&okScale);
    if (!okWidth || !okHeight || !okScale || width <= 0 || height <= 0 ||
        data.size() - position != static_cast<qint64>(4) * width * height)
        throw std::runtime_error("malformed PFM file: " + path.toStdString());
    const bool little = scale < 0.0;
    std::vector<float> values(static_cast<std::size_t>(width) * height);
    for (int y = height - 1, r = 0; y >= 0; --y, ++r)
        for (int x = 0; x < width; ++x) {
            const auto *bytes = reinterpret_cast<const unsigned char *>(data.constData() + position) +
                                4 * (static_cast<std::size_t>(r) * width + x);
            std::uint32_t bits = 0;
            for (int b = 0; b < 4; ++b)
                bits |= static_cast<std::uint32_t>(bytes[little ? b : 3 - b]) << (8 * b);
            float v;
            std::memcpy(&v, &bits, sizeof v);
            values[static_cast<std::size_t>(y) * width + x] = v;
        }
    return values;
}

} // namespace synthetic
