// Downloading a 200 MB GeoTIFF grid from a loopback server: the service's
// streamed download (with its grid check) beside "curl -o" from the same
// server. Counters: the growth of resident memory over the download.
//
// Needs gdal_create (gdal-bin) to make the grid and curl for the peer; each
// benchmark skips with a message when its tool is missing.
#include "app/services/ServiceUrls.h"
#include "app/services/SupervisorService.h"
#include "tests/common/FakeHttpService.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace korvenda::test;

namespace {

// The grid: Float32, 7,240 × 7,240 samples (≈ 200 MiB), no compression.
constexpr int kSide = 7240;

// Pinned folders, so that settings and downloads never touch the user's.
QTemporaryDir &home()
{
    static QTemporaryDir dir;
    return dir;
}

QCoreApplication &application()
{
    static int argc = 1;
    static char name[] = "korvenda_grid_download_benchmark";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = [] {
        qputenv("XDG_CONFIG_HOME", home().filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", home().filePath(QStringLiteral("data")).toLocal8Bit());
        return new QCoreApplication(argc, argv);
    }();
    return *app;
}

// Made once per run; empty when gdal_create is missing or failed.
QString gridFile()
{
    static const QString path = [] {
        const QString file = home().filePath(QStringLiteral("grid.tif"));
        QProcess gdal;
        gdal.start(QStringLiteral("gdal_create"),
                   {"-q", "-of", "GTiff", "-outsize", QString::number(kSide), QString::number(kSide), "-bands", "1",
                    "-ot", "Float32", "-a_srs", "EPSG:4326", "-a_ullr", "0", "10", "10", "0", file});
        if (!gdal.waitForFinished(600000) || gdal.exitStatus() != QProcess::NormalExit || gdal.exitCode() != 0)
            return QString();
        return file;
    }();
    return path;
}

FakeHttpService &server()
{
    static FakeHttpService *fake = [] {
        auto *service = new FakeHttpService;
        service->route("GET", "/gridFiles/grid.tif", [](const FakeRequest &) {
            FakeResponse response;
            response.bodyFile = gridFile();
            return response;
        });
        return service;
    }();
    return *fake;
}

// Resident set size in KiB from /proc (0 where unavailable).
long residentKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    QTextStream in(&status);
    for (QString line = in.readLine(); !line.isNull(); line = in.readLine())
        if (line.startsWith(QLatin1String(field)))
            return line.section(QLatin1Char(':'), 1).trimmed().section(QLatin1Char(' '), 0, 0).toLong();
    return 0;
}

bool prepare(benchmark::State &state)
{
    application();
    if (gridFile().isEmpty()) {
        state.SkipWithError("gdal_create (gdal-bin) is missing or failed: no grid to serve");
        return false;
    }
    if (!server().isListening()) {
        state.SkipWithError("the loopback server did not start");
        return false;
    }
    return true;
}

void BM_ServiceDownload(benchmark::State &state)
{
    if (!prepare(state))
        return;
    QSettings().setValue(QLatin1String(ServiceUrls::kServiceBaseUrlKey), server().baseUrl().toString());
    SupervisorService service;
    const long before = residentKiB("VmRSS");
    long growth = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QString path;
        QString failure;
        Promise *promise = service.downloadGridFile(QStringLiteral("grid.tif"));
        QObject::connect(promise, &Promise::completedData, [&](const QVariant &value) { path = value.toString(); });
        QObject::connect(promise, QOverload<QString, QVariant>::of(&Promise::error),
                         [&](const QString &message, const QVariant &) { failure = message; });
        QObject::connect(promise, &Promise::finished, &loop, &QEventLoop::quit);
        loop.exec();
        growth = std::max(growth, residentKiB("VmRSS") - before);
        if (!failure.isEmpty()) {
            state.SkipWithError(failure.toStdString().c_str());
            return;
        }
        QFile::remove(path);
    }
    state.counters["rss_growth_MiB"] = double(growth) / 1024.0;
    state.SetBytesProcessed(state.iterations() * QFile(gridFile()).size());
}
BENCHMARK(BM_ServiceDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_CurlDownload(benchmark::State &state)
{
    if (!prepare(state))
        return;
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty()) {
        state.SkipWithError("curl is missing: no peer to compare with");
        return;
    }
    const QString target = home().filePath(QStringLiteral("curl.tif"));
    const QString url = server().baseUrl().toString() + QStringLiteral("/gridFiles/grid.tif");
    for (auto _ : state) {
        QProcess curl;
        curl.start(QStringLiteral("curl"), {"-s", "-f", "-o", target, url});
        // The server runs on a thread of this process; its event loop is its own.
        if (!curl.waitForFinished(600000) || curl.exitCode() != 0) {
            state.SkipWithError("curl failed");
            return;
        }
        QFile::remove(target);
    }
    state.SetBytesProcessed(state.iterations() * QFile(gridFile()).size());
}
BENCHMARK(BM_CurlDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
