#include "tools/sample_images/SampleExif.h"
#include "tools/sample_images/SampleFlight.h"
#include "tools/sample_images/SampleScene.h"

#include <QDateTime>
#include <QDir>

#include <exiv2/exiv2.hpp>

#include <exception>
#include <iostream>

// Usage: korvenda_sample_images OUTPUT_FOLDER
// Renders the sample flight's photographs into OUTPUT_FOLDER (created when
// missing; files of the same names are replaced).
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "Usage: korvenda_sample_images OUTPUT_FOLDER" << std::endl;
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    try {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        if (!QDir().mkpath(folder)) {
            std::cerr << "Cannot create the folder " << folder.toStdString() << std::endl;
            return 1;
        }
        const sample::Camera camera;
        const sample::SampleScene scene;
        const QDateTime start(QDate(2026, 6, 1), QTime(10, 0, 0), Qt::UTC);
        for (const sample::View &view : sample::flight()) {
            const QString path = QDir(folder).filePath(view.fileName);
            if (!scene.render(camera, view).save(path, "JPEG", 92)) {
                std::cerr << "Cannot write " << path.toStdString() << std::endl;
                return 1;
            }
            sample::writeSampleMetadata(path, camera, view, start.addSecs(view.secondsAfterStart));
        }
    } catch (const std::exception &e) {
        std::cerr << e.what() << std::endl;
        return 1;
    }
    return 0;
}
