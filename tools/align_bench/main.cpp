// Aligns a folder of photographs the way the images tab does and prints the
// statistics of the result and the time of each phase:
//   korvenda_align_bench [--mode global|hybrid|incremental] [--telemetry yes|no|auto]
//                        [--epsg CODE] [--level 1|2|3] PHOTO_FOLDER
// --epsg reads the EXIF telemetry of the photographs into that system;
// --level is the feature-extraction level (1 normal, 2 high, 3 extreme).

#include "align/BundleAdjustment.h"
#include "align/BundleStatistics.h"
#include "align/pairs/MixedPairSelector.h"
#include "camera/Bundle.h"
#include "core/Approximator.h"
#include "crs/HolmvarenCRS.h"
#include "crs/HolmvarenCRSOperation.h"
#include "io/import/ExifTelemetryImporter.h"
#include "model/HolmvarenImageSet.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStringList>
#include <QTranslator>

#include <cstdio>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

struct Arguments
{
    QString mode = "global";
    QString telemetry = "auto";
    QString epsg;
    int level = 1;
    QString folder;
};

Arguments parse(const QStringList &arguments)
{
    Arguments parsed;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        const auto value = [&]() {
            if (i + 1 >= arguments.size())
                throw std::invalid_argument(argument.toStdString() + " needs a value");
            return arguments[++i];
        };
        if (argument == "--mode")
            parsed.mode = value();
        else if (argument == "--telemetry")
            parsed.telemetry = value();
        else if (argument == "--epsg")
            parsed.epsg = value();
        else if (argument == "--level")
            parsed.level = value().toInt();
        else if (parsed.folder.isEmpty() && !argument.startsWith("--"))
            parsed.folder = argument;
        else
            throw std::invalid_argument("unexpected argument " + argument.toStdString());
    }
    if (parsed.folder.isEmpty())
        throw std::invalid_argument("no photo folder given");
    return parsed;
}

HolBundleAdjustmentOptions optionsOf(const Arguments &arguments)
{
    HolBundleAdjustmentOptions options;
    if (arguments.mode != "global" && arguments.mode != "hybrid" && arguments.mode != "incremental")
        throw std::invalid_argument("--mode must be global, hybrid or incremental");
    options.globalSfm = arguments.mode != "incremental";
    options.incrementalSfm = arguments.mode != "global";
    if (arguments.telemetry == "yes")
        options.telemetryOrientation = HolBundleAdjustmentOptions::Yes;
    else if (arguments.telemetry == "no")
        options.telemetryOrientation = HolBundleAdjustmentOptions::No;
    else if (arguments.telemetry == "auto")
        options.telemetryOrientation = HolBundleAdjustmentOptions::Auto;
    else
        throw std::invalid_argument("--telemetry must be yes, no or auto");
    if (arguments.level < 1 || arguments.level > 3)
        throw std::invalid_argument("--level must be 1, 2 or 3");
    options.featuresLevel = arguments.level;
    options.pairSelector = std::make_shared<MixedPairSelector>();
    return options;
}

void importTelemetry(HolmvarenImageSet &imageSet, const QString &code)
{
    const HolmvarenCRS geographic = HolmvarenCRS::fromAuthorityCode("EPSG", "4326");
    const HolmvarenCRS target = HolmvarenCRS::fromAuthorityCode("EPSG", code);
    if (!target.isValid())
        throw std::invalid_argument("unknown EPSG code " + code.toStdString());
    const auto operations =
        HolmvarenCRS::Operation::list(geographic, target, HolmvarenCRS::Operation::ListContext());
    if (operations.empty())
        throw std::runtime_error("no operation from EPSG:4326 to EPSG:" + code.toStdString());
    ExifTelemetryImporter importer(&imageSet);
    importer.setFixedOperationSettings(operations.front(), target);
    Approximator::Run run;
    if (importer.import(run.root(), nullptr) == DsvImporter::Error)
        std::fprintf(stderr, "warning: some images got no telemetry\n");
}

void printStatistics(const HolmvarenImageSet &imageSet)
{
    const BundleStatistics s = computeBundleStatistics(*imageSet.bundle());
    std::printf("oriented views          %zu / %zu\n", s.orientedViews, imageSet.bundle()->views.size());
    std::printf("tie points              %zu\n", s.tiePoints);
    std::printf("observations            %zu\n", s.observations);
    std::printf("mean track length       %.3f\n", s.meanTrackLength);
    std::printf("mean reprojection error %.4f px\n", s.meanReprojectionError);
    std::printf("rms reprojection error  %.4f px\n", s.rmsReprojectionError);
    const BundleStatistics::Spread &gps = s.telemetryResiduals;
    std::printf("GPS residual            %zu views, mean %.3f, median %.3f, rms %.3f, max %.3f\n", gps.count,
                gps.mean, gps.median, gps.rms, gps.max);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTranslator english;
    if (english.load(QStringLiteral(":/translations/i18n_en.qm")))
        QCoreApplication::installTranslator(&english);
    try {
        const Arguments arguments = parse(app.arguments());
        const HolBundleAdjustmentOptions options = optionsOf(arguments);

        QElapsedTimer total;
        total.start();
        auto imageSet = std::make_shared<HolmvarenImageSet>();
        {
            Approximator::Run run;
            HolmvarenImageSet::loadImagesFromDirectory(*imageSet, QDir(arguments.folder), run.root());
        }
        if (!arguments.epsg.isEmpty())
            importTelemetry(*imageSet, arguments.epsg);
        std::printf("%zu photographs loaded in %.2f s\n", imageSet->bundle()->views.size(), total.elapsed() / 1e3);

        // Phases are timed from one status text to the next.
        std::vector<std::pair<QString, qint64>> phases;
        QElapsedTimer clock;
        clock.start();
        Approximator::Run run;
        QObject::connect(&run.root(), &Approximator::Base::statusChanged,
                         [&](bool, const QString &text) { phases.emplace_back(text, clock.elapsed()); });
        BundleAdjustment alignment(imageSet);
        alignment.runAndReport(options, run.root());

        for (std::size_t i = 0; i + 1 < phases.size(); ++i)
            std::printf("%-40s %8.2f s\n", qPrintable(phases[i].first),
                        (phases[i + 1].second - phases[i].second) / 1e3);
        std::printf("%-40s %8.2f s\n", "alignment", clock.elapsed() / 1e3);
        printStatistics(*imageSet);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "korvenda_align_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}
