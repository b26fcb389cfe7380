#include "js/Project.h"

#include "io/scene/PinholeSceneExport.h"
#include "io/scene/SceneFiles.h"
#include "js/ScriptErrors.h"
#include "js/ScriptOptions.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenProject.h"

#include <QDir>
#include <QFileInfo>

#include <iostream>
#include <optional>
#include <set>

namespace Holmvaren::js {

namespace {

// Where each view's copy goes: its stored path below outputFolder; empty
// (not written) for a path that would leave the folder or land on the
// source photograph of any view.
std::function<QString(Bundle::Id)> undistortedPathOf(const Bundle &bundle, const QString &imageFolder,
                                                     const QString &outputFolder)
{
    std::set<QString> sources;
    for (const auto &[id, view] : bundle.views) {
        const QString canonical = QFileInfo(resolveImagePath(imageFolder, view.image_path)).canonicalFilePath();
        if (!canonical.isEmpty())
            sources.insert(canonical);
    }
    return [&bundle, outputFolder, sources](Bundle::Id id) {
        const QString &stored = bundle.views.at(id).image_path;
        const QString path = pathBelowFolder(outputFolder, stored);
        if (path.isEmpty()) {
            std::cerr << "Refusing output outside the output folder: " << stored.toStdString() << std::endl;
            return QString();
        }
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty() && sources.count(canonical)) {
            std::cerr << "Refusing to overwrite a source image: " << path.toStdString() << std::endl;
            return QString();
        }
        return path;
    };
}

} // namespace

void Project::exportUndistortedImages(const QString &path)
{
    exportUndistortedImages(path, QJSValue());
}

void Project::exportUndistortedImages(const QString &path, const QJSValue &options)
{
    guarded(this, [&] {
        ScriptOptions reader(this, options);
        std::optional<bool> principalPoint, poseMotion;
        reader.read(QStringLiteral("normalize_principal_point"), principalPoint);
        reader.read(QStringLiteral("normalize_pose_motion"), poseMotion);
        if (!reader.ok())
            return;
        if (path.isEmpty()) {
            raiseError(QJSValue::GenericError, QStringLiteral("'path' must not be empty"));
            return;
        }
        // Resolved once, against the current directory of this call.
        const QString output = QDir::cleanPath(QDir::current().absoluteFilePath(path));

        const auto project = lock();
        if (!project)
            return;
        const std::shared_ptr<HolmvarenImageSet> imageSet = project->imageSet();
        const std::shared_ptr<Bundle> bundle = imageSet->bundle();
        const QString imageFolder = imageSet->directory().absolutePath();
        const QString canonicalOutput = QFileInfo(output).canonicalFilePath();
        if (!canonicalOutput.isEmpty() && canonicalOutput == QFileInfo(imageFolder).canonicalFilePath()) {
            raiseError(QJSValue::GenericError, QStringLiteral("Output path must differ from the image set directory"));
            return;
        }
        convertToPinholeScene(*bundle, nullptr, 0.0f, principalPoint.value_or(false), poseMotion.value_or(false),
                              imageFolder, undistortedPathOf(*bundle, imageFolder, output), 90, nullptr);
    });
}

} // namespace Holmvaren::js
