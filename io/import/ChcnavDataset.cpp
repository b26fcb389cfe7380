#include "io/import/ChcnavDataset.h"

#include "core/Approximator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace ChcnavDataset {

std::map<std::uint64_t, QString> numberedFolders(const QString &root, const QString &prefix)
{
    std::map<std::uint64_t, QString> folders;
    const QStringList names =
        QDir(root).entryList({prefix + QStringLiteral("*")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        bool ok = false;
        const std::uint64_t number = name.mid(prefix.size()).toULongLong(&ok, 10);
        if (ok)
            folders.emplace(number, name);
    }
    return folders;
}

qint64 numberedFoldersSize(const QString &root, const QString &prefix)
{
    qint64 total = 0;
    for (const auto &folder : numberedFolders(root, prefix)) {
        const QFileInfoList files = QDir(QDir(root).filePath(folder.second)).entryInfoList(QDir::Files);
        for (const QFileInfo &file : files)
            total += file.size();
    }
    return total;
}

std::optional<QStringList> readTextLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    QString text = QString::fromUtf8(bytes);
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

std::optional<CameraParameters> readCameraParamFile(const QString &folder, std::uint64_t number)
{
    const auto lines = readTextLines(QDir(folder).filePath(QStringLiteral("Camera%1Param.txt").arg(number)));
    if (!lines)
        return std::nullopt;
    std::map<QString, std::optional<double>> values;
    for (const QString &line : *lines) {
        const QStringList parts = line.split(QLatin1Char('='));
        if (parts.size() != 2)
            continue;
        bool ok = false;
        const double value = parts[1].toDouble(&ok);
        values[parts[0]] = ok ? std::optional<double>(value) : std::nullopt;
    }
    const auto get = [&values](const char *key) {
        const auto it = values.find(QLatin1String(key));
        return it == values.end() ? std::nullopt : it->second;
    };
    const auto focal = get("focalLength");
    const auto fx = get("fx");
    const auto fy = get("fy");
    const auto cx = get("cx");
    const auto cy = get("cy");
    if (!focal || !fx || !fy || !cx || !cy)
        return std::nullopt;
    CameraParameters p;
    p.focalLength = *focal / 1000.0;
    p.pixelWidth = p.focalLength / *fx;
    p.pixelHeight = p.focalLength / *fy;
    p.principalPointX = *cx;
    p.principalPointY = *cy;
    return p;
}

DsvImporter::ImportStatus forEachPoseRow(const QString &root, const std::map<std::uint64_t, QString> &cameras,
                                         const PoseRowHandler &handler, Approximator::Proxy *proxy)
{
    std::shared_ptr<Approximator::Main> main;
    if (proxy) {
        main = proxy->asMain(cameras.size());
        for (std::size_t i = 0; i < cameras.size(); ++i)
            main->setPhase(i, Approximator::Fn::Constant(1.0));
    }
    DsvImporter::ImportStatus status = DsvImporter::Empty;
    std::size_t phase = 0;
    for (const auto &[number, name] : cameras) {
        Approximator::Proxy *cameraProxy = main ? &main->proxy(phase) : nullptr;
        ++phase;
        if (cameraProxy)
            cameraProxy->checkPoint();
        const QDir folder(QDir(root).filePath(name));
        const QStringList poseFiles = folder.entryList({QStringLiteral("*.PosC")}, QDir::Files, QDir::Name);
        const auto lines = poseFiles.isEmpty() ? std::nullopt : readTextLines(folder.filePath(poseFiles.first()));
        if (!lines) {
            if (cameraProxy)
                cameraProxy->finish();
            status |= DsvImporter::Error;
            continue;
        }
        QStringList rows = *lines;
        if (!rows.isEmpty() && rows.first().startsWith(QLatin1String("Name")))
            rows.removeFirst();
        const auto stepper = cameraProxy ? cameraProxy->asStepper(std::size_t(rows.size())) : nullptr;
        for (const QString &row : rows) {
            if (stepper)
                stepper->checkPoint();
            status |= handler(number, row.split(QLatin1Char(' '), Qt::SkipEmptyParts));
            if (stepper)
                stepper->step(1);
        }
    }
    return status;
}

} // namespace ChcnavDataset
