// One Poisson mesh calculation on oriented points, for poisson_mesh_peer.sh:
// reads little-endian float32 rows x y z nx ny nz, turns every normal up
// (an aerial survey), runs MeshCalculation at a level and prints one JSON
// line (wall seconds without loading, peak RSS in MiB, counts); writes the
// trimmed mesh as a binary PLY.
// Usage: korvenda_poisson_mesh_run ROWS LEVEL OUT.ply
#include "RunSupport.h"
#include "core/Approximator.h"
#include "mesh/MeshCalculation.h"
#include "model/HolmvarenMesh.h"
#include "model/HolmvarenPointCloud.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

bool writePly(const HolmvarenMesh &mesh, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QStringLiteral("ply\nformat binary_little_endian 1.0\nelement vertex %1\n"
                              "property float x\nproperty float y\nproperty float z\n"
                              "element face %2\nproperty list uchar int vertex_indices\nend_header\n")
                   .arg(mesh.size())
                   .arg(mesh.triangles().size())
                   .toLatin1());
    for (std::size_t i = 0; i < mesh.size(); ++i) {
        const PointXYZRGBL &p = mesh.point(i);
        const float xyz[3] = {p.x, p.y, p.z};
        file.write(reinterpret_cast<const char *>(xyz), sizeof(xyz));
    }
    for (const HolmvarenMesh::Triangle &t : mesh.triangles()) {
        const char three = 3;
        const int corners[3] = {int(t[0]), int(t[1]), int(t[2])};
        file.write(&three, 1);
        file.write(reinterpret_cast<const char *>(corners), sizeof(corners));
    }
    return file.error() == QFileDevice::NoError;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s ROWS LEVEL OUT.ply\n", argv[0]);
        return 2;
    }
    QFile rows(QString::fromLocal8Bit(argv[1]));
    if (!rows.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray data = rows.readAll();
    const auto *values = reinterpret_cast<const float *>(data.constData());
    const std::size_t count = std::size_t(data.size()) / (6 * sizeof(float));
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    cloud->points()->reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const float *v = values + 6 * i;
        const float up = v[5] < 0.0f ? -1.0f : 1.0f;
        PointXYZRGBL p;
        p.x = v[0], p.y = v[1], p.z = v[2];
        p.normalX = up * v[3], p.normalY = up * v[4], p.normalZ = up * v[5];
        p.red = p.green = p.blue = 128;
        cloud->points()->push_back(p);
    }
    cloud->resetHistory();
    cloud->setHasNormals(true);

    MeshCalculation calculation{QDir()};
    calculation.setPointCloud(cloud.get());
    calculation.setLevel(MeshCalculation::Level(std::atoi(argv[2])));
    Approximator::Run run;
    const auto start = std::chrono::steady_clock::now();
    const HolmvarenMesh::Ptr mesh = calculation.run(run.root());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("{\"tool\": \"korvenda\", \"depth\": %d, \"seconds\": %.2f, \"peak MiB\": %.0f, \"points\": %zu, "
                "\"vertices\": %zu, \"triangles\": %zu}\n",
                calculation.depthForLevel(), seconds, peakMegabytes(), count, mesh->size(), mesh->triangles().size());
    if (!writePly(*mesh, QString::fromLocal8Bit(argv[3]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
