// korvenda_xray CLOUD VIEW RESOLUTION OUT.png [--lines]
// Renders a standard view (top, front, right or 0, 1, 2) of a point cloud file
// as an X-ray section, writes it as one PNG and prints the image size, the
// count of non-background pixels and the time taken; with --lines also runs
// the automatic line detection on it. For tests and benchmarks.

#include "crs/CsHandler.h"
#include "io/registry/FormatRegistry.h"
#include "model/HolmvarenPointCloud.h"
#include "products/terrain/AutomaticLineDetection.h"
#include "products/terrain/PointCloudXray.h"
#include "camera/AbstractImageContainer.h"

#include <chrono>
#include <cstdio>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QStringList>

namespace {

int viewType(const QString &name)
{
    const QStringList names{"top", "front", "right"};
    const int index = names.indexOf(name);
    return index >= 0 ? index : name.toInt();
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 4)
    {
        std::fprintf(stderr, "usage: korvenda_xray CLOUD VIEW RESOLUTION OUT.png [--lines]\n");
        return 2;
    }
    HolmvarenPointCloud::Ptr cloud;
    const auto format = pointCloudFormatForFile(args[0]);
    if (!format)
    {
        std::fprintf(stderr, "unknown point cloud format: %s\n", qPrintable(args[0]));
        return 1;
    }
    HolmvarenPointCloud::load(format, cloud, args[0], nullptr, CsHandler::defaultHandler());
    if (!cloud)
    {
        std::fprintf(stderr, "cannot load %s\n", qPrintable(args[0]));
        return 1;
    }

    PointCloudXray job;
    job.setPointCloud(cloud.get());
    job.setTargetResolution(args[2].toDouble());
    job.setName(args[1]);
    job.setTransform(PointCloudXray::standardViewTransform(cloud.get(), viewType(args[1])));
    const auto start = std::chrono::steady_clock::now();
    const HolmvarenDOF::Ptr dof = job.run(Eigen::Matrix4d::Identity());
    const double renderSeconds = secondsSince(start);

    QImage whole(dof->imageSize(), QImage::Format_ARGB32);
    whole.fill(0);
    QPainter painter(&whole);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const HolmvarenDOF::Subimage &tile : dof->subimages())
        painter.drawImage(tile.offset, tile.container->image());
    painter.end();
    long long lit = 0;
    for (int y = 0; y < whole.height(); ++y)
    {
        const QRgb *row = reinterpret_cast<const QRgb *>(whole.constScanLine(y));
        for (int x = 0; x < whole.width(); ++x)
            lit += qAlpha(row[x]) != 0;
    }
    if (!whole.isNull() && !whole.save(args[3]))
    {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(args[3]));
        return 1;
    }
    std::printf("size %dx%d tiles %zu nonbackground %lld render_s %.3f\n", whole.width(), whole.height(),
                dof->subimages().size(), lit, renderSeconds);

    if (args.contains("--lines"))
    {
        AutomaticLineDetection detection;
        detection.setImage(dof.get());
        const auto lineStart = std::chrono::steady_clock::now();
        const auto lines = detection.detectLines();
        std::printf("lines %zu detect_s %.3f\n", lines.size(), secondsSince(lineStart));
    }
    return 0;
}
