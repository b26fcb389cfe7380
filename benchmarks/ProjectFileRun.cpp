// Writes a project holding one synthetic point cloud with colours, normals
// and GPS times, for project_file_peer.sh.
// Usage: korvenda_project_file_run OUT.Kvp POINTS
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProject.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <random>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUT.Kvp POINTS\n", argv[0]);
        return 2;
    }
    const std::size_t count = std::strtoull(argv[2], nullptr, 10);
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    cloud->name = QStringLiteral("survey");
    std::mt19937 random(5);
    std::uniform_real_distribution<float> position(-500.0f, 500.0f);
    HolmvarenCloud::PointVector &points = *cloud->points();
    points.resize(count);
    cloud->gpsTimes().resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        PointXYZRGBL &p = points[i];
        p.x = position(random);
        p.y = position(random);
        p.z = position(random) * 0.05f;
        p.red = uint8_t(i);
        p.green = uint8_t(i >> 3);
        p.blue = uint8_t(i >> 6);
        p.normalX = 0.1f;
        p.normalY = -0.2f;
        p.normalZ = 0.97f;
        p.confidence = 1.0f;
        p.scale = 0.02f;
        p.setCode(uint8_t(i % 7));
        cloud->gpsTimes()[i] = 3.0e5 + double(i) * 2.0e-5;
    }
    cloud->resetHistory();
    cloud->setHasNormals(true);
    cloud->updatePointClasses();

    const HolmvarenProject::Ptr project = HolmvarenProject::create();
    project->attachPointCloud(cloud, true);
    project->saveAs(QString::fromLocal8Bit(argv[1]), nullptr);
    // The memory the points take once loaded, for the peak-memory comparison.
    std::printf("%.0f\n", double(count * (sizeof(PointXYZRGBL) + sizeof(double))) / (1024.0 * 1024.0));
    return 0;
}
