#include "io/scene/SceneFiles.h"

#include "camera/CameraIntrinsicParameters.h"
#include "camera/mvg/ImageFile.h"
#include "camera/mvg/image/ImageIo.h"

#include <QDir>
#include <QFileInfo>

const CameraModel *cameraOfIntrinsic(const Bundle &bundle, Bundle::Id intrinsicId)
{
    const auto adjusted = bundle.intrinsics.find(intrinsicId);
    if (adjusted != bundle.intrinsics.end())
        return adjusted->second.camera.get();
    const auto prior = bundle.intrinsics_prior.find(intrinsicId);
    return prior != bundle.intrinsics_prior.end() ? prior->second.camera.get() : nullptr;
}

QString resolveImagePath(const QString &folder, const QString &path)
{
    return QFileInfo(path).isRelative() ? QDir(folder).filePath(path) : path;
}

QString pathBelowFolder(const QString &folder, const QString &relative)
{
    if (relative.isEmpty() || !QFileInfo(relative).isRelative() || QDir::isAbsolutePath(relative))
        return QString();
    for (const QString &part : QString(relative).replace('\\', '/').split('/'))
        if (part == QLatin1String(".."))
            return QString();
    return QDir(folder).filePath(relative);
}

bool isInsideFolder(const QString &folder, const QString &path)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    return !root.isEmpty() && !file.isEmpty() && file.startsWith(root + '/');
}

bool writeSceneImage(const QString &path, const mvg::image::Image<mvg::image::RGBColor> &image, int quality)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("jpg") && suffix != QLatin1String("jpeg"))
        return writeRgbImage(path, image);
    std::vector<unsigned char> pixels(std::size_t(image.Width()) * std::size_t(image.Height()) * 3);
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            const auto &p = image(y, x);
            unsigned char *out = &pixels[(std::size_t(y) * std::size_t(image.Width()) + std::size_t(x)) * 3];
            out[0] = p.r();
            out[1] = p.g();
            out[2] = p.b();
        }
    return mvg::image::WriteImage(path.toStdString(), pixels, image.Width(), image.Height(), 3, quality);
}
