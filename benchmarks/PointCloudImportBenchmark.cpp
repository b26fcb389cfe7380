#include "crs/CrsUtils.h"
#include "crs/HolmvarenCRSDatabase.h"
#include "io/import/GenericPointCloudImporter.h"
#include "io/import/PointCloudColumnPresets.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <benchmark/benchmark.h>

#include <random>
#include <stdexcept>

namespace {

constexpr int LineCount = 1000000;

// A generated XYZRGB file: easting, northing, elevation (or longitude,
// latitude, height near Berlin) and three colour bytes per line.
QString generatedFile(bool geographic)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(geographic ? "geographic.txt" : "local.txt");
    if (QFile::exists(path))
        return path;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write the benchmark file");
    QTextStream out(&file);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < LineCount; ++i) {
        if (geographic)
            out << QString::number(13.3 + 0.1 * unit(random), 'f', 8) << ' '
                << QString::number(52.4 + 0.1 * unit(random), 'f', 8) << ' ';
        else
            out << QString::number(390000.0 + 1000.0 * unit(random), 'f', 3) << ' '
                << QString::number(5810000.0 + 1000.0 * unit(random), 'f', 3) << ' ';
        out << QString::number(30.0 + 20.0 * unit(random), 'f', 3) << ' ' << byte(random) << ' ' << byte(random)
            << ' ' << byte(random) << '\n';
    }
    return path;
}

HolmvarenCRS epsg(const char *code)
{
    return HolmvarenCRS::fromAuthorityCode(QStringLiteral("EPSG"), QString::fromLatin1(code));
}

void importPoints(benchmark::State &state, bool geographic)
{
    static const bool registered = [] {
        HolmvarenCRS::Database::addSearchPath(CrsUtils::systemCrsDataFolder());
        return true;
    }();
    (void)registered;
    const QString path = generatedFile(geographic);
    for (auto _ : state) {
        auto cloud = std::make_shared<HolmvarenPointCloud>();
        GenericPointCloudImporter importer(cloud);
        presetPointCloudColumns(importer);
        importer.setFileName(path);
        if (geographic) {
            using T = GenericPointCloudImporter;
            importer.setColumnType(0, QVariant::fromValue(T::LON));
            importer.setColumnType(1, QVariant::fromValue(T::LAT));
            importer.setColumnType(2, QVariant::fromValue(T::ALT));
            const auto operations = HolmvarenCRS::Operation::list(epsg("4326"), epsg("32633"),
                                                                  HolmvarenCRS::Operation::ListContext());
            importer.setFixedOperationSettings(operations.front(), epsg("32633"));
        } else {
            importer.setLocalCsSettings(CsHandler::defaultHandler());
        }
        if (runImporter(importer, nullptr) != DsvImporter::Success || cloud->storedCount() != LineCount)
            state.SkipWithError("import failed");
        benchmark::DoNotOptimize(cloud->pointsBegin());
    }
    state.SetItemsProcessed(state.iterations() * LineCount);
}

void importLocalXyzRgb(benchmark::State &state)
{
    importPoints(state, false);
}
BENCHMARK(importLocalXyzRgb)->Unit(benchmark::kMillisecond);

void importGeographicXyzRgbToUtm(benchmark::State &state)
{
    importPoints(state, true);
}
BENCHMARK(importGeographicXyzRgbToUtm)->Unit(benchmark::kMillisecond);

} // namespace
