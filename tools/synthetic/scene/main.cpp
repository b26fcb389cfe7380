#include "tools/synthetic/SceneFolder.h"

#include <QCoreApplication>
#include <QStringList>

#include <exiv2/exiv2.hpp>

#include <exception>
#include <iostream>

namespace {

int usage()
{
    std::cerr << "Usage: korvenda_synthetic_scene --preset NAME --seed N [--threads N] [--views N] [--colmap] --out DIR\n"
                 "       korvenda_synthetic_scene --list\n";
    return 2;
}

} // namespace

// Renders a synthetic survey scene with its truth into a folder.
int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    QString preset, out;
    synthetic::FolderOptions options;
    bool haveSeed = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        bool ok = true;
        if (a == QLatin1String("--list")) {
            for (const synthetic::Preset &p : synthetic::presets())
                std::cout << p.name << "\t" << p.description << "\n";
            return 0;
        } else if (a == QLatin1String("--colmap")) {
            options.colmap = true;
        } else if (a == QLatin1String("--preset") && hasValue) {
            preset = arguments[++i];
        } else if (a == QLatin1String("--out") && hasValue) {
            out = arguments[++i];
        } else if (a == QLatin1String("--seed") && hasValue) {
            options.seed = arguments[++i].toULongLong(&ok);
            haveSeed = ok;
        } else if (a == QLatin1String("--views") && hasValue) {
            options.views = arguments[++i].toInt(&ok);
            ok = ok && options.views > 0;
        } else if (a == QLatin1String("--threads") && hasValue) {
            options.threads = arguments[++i].toInt(&ok);
            ok = ok && options.threads > 0;
        } else {
            return usage();
        }
        if (!ok)
            return usage();
    }
    if (preset.isEmpty() || out.isEmpty() || !haveSeed)
        return usage();
    try {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        synthetic::renderFolder(synthetic::findPreset(preset.toStdString()), options, out);
    } catch (const std::exception &e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    return 0;
}
