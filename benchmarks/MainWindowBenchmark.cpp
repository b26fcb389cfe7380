// The main window's own cost around a project: opening a project through the
// window beside the bare HolmvarenProject::load of the same file (the
// difference is the window's overhead: task, views, menus), building an
// empty window, and from construction to a mapped, exposed window. The
// project holds the photographs of ../shared/data/photos/brighton_beach (when
// present) and a point cloud of state.range(0) points; examples/show_project.js
// opens the same file headless, beside the window. Run under xvfb-run.

#include "core/Approximator.h"
#include "core/SuspendInhibitor.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProject.h"
#include "view/QmvHolmvaren.h"
#include "view/QmvMetaTypes.h"
#include "view/QmvTaskRunner.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTranslator>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <map>

namespace {

// One project file per point count, written on first use.
QString projectFile(long points)
{
    static QTemporaryDir folder;
    static std::map<long, QString> files;
    auto found = files.find(points);
    if (found != files.end())
        return found->second;
    auto project = HolmvarenProject::create();
    const QDir photos(QStringLiteral(KORVENDA_SOURCE_DIR "/../shared/data/photos/brighton_beach"));
    if (photos.exists()) {
        Approximator::Run run;
        HolmvarenImageSet::loadImagesFromDirectory(*project->imageSet(), photos, run.root());
    }
    auto cloud = std::make_shared<HolmvarenPointCloud>();
    for (long i = 0; i < points; ++i) {
        PointXYZRGBL point;
        point.x = float(i % 1000);
        point.y = float(i / 1000 % 1000);
        point.z = float(i % 7);
        cloud->addPoint(point, i == points - 1);
    }
    project->attachPointCloud(cloud, true);
    const QString path = folder.filePath(QStringLiteral("site-%1.Kvp").arg(points));
    project->writeFile(path, nullptr);
    files[points] = path;
    return path;
}

void BM_ProjectLoad(benchmark::State &state)
{
    const QString path = projectFile(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(HolmvarenProject::load(path, nullptr));
}

void BM_OpenThroughWindow(benchmark::State &state)
{
    const QString path = projectFile(state.range(0));
    QmvHolmvaren window;
    window.resize(1600, 900);
    window.show();
    for (auto _ : state) {
        window.loadProjectInternal(path);
        QCoreApplication::processEvents();
    }
}

// The whole program in script mode: start, load, print, exit.
void BM_ShowProjectScript(benchmark::State &state)
{
    const QString path = projectFile(state.range(0));
    const QString script = QStringLiteral(KORVENDA_SOURCE_DIR "/examples/show_project.js");
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QProcess program;
        program.start(QStringLiteral(KORVENDA_PROGRAM), {QStringLiteral("--script"), script, path});
        if (!program.waitForFinished(600000) || program.exitCode() != 0) {
            state.SkipWithError("show_project.js failed");
            break;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}

void BM_EmptyWindowSetup(benchmark::State &state)
{
    for (auto _ : state) {
        QmvHolmvaren window;
        benchmark::DoNotOptimize(window.currentProject());
    }
}

void BM_StartToMappedWindow(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QmvHolmvaren window;
        window.resize(1600, 900);
        window.show();
        while (!window.windowHandle() || !window.windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}

BENCHMARK(BM_ProjectLoad)->Arg(5000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenThroughWindow)->Arg(5000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowProjectScript)->Arg(5000000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyWindowSetup)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToMappedWindow)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QApplication application(argc, argv);
    QTranslator english;
    if (english.load(QStringLiteral(":/translations/i18n_en.qm")))
        QCoreApplication::installTranslator(&english);
    registerMetaTypes();
    QmvUtils::setSuspendInhibitorFactory([] { return std::make_unique<SysUtils::SuspendInhibitor>(nullptr); });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
