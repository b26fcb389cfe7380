#include "view/QmvFileDialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSettings>

namespace QmvUtils {

namespace {

FileDialogProvider &provider()
{
    static FileDialogProvider current;
    return current;
}

const QString kLastDir = QStringLiteral("view/utils/QmvUtils/last_dir/%1");

QString startFolder(const QString &key, const QString &folder)
{
    if (!folder.isNull())
        return folder;
    QSettings settings;
    const QString fallback = settings.value(kLastDir.arg(QStringLiteral("_default")), QStringLiteral(".")).toString();
    return settings.value(kLastDir.arg(key), fallback).toString();
}

void remember(const QString &key, const QString &path)
{
    if (path.isEmpty())
        return;
    const QString folder = QFileInfo(path).absolutePath();
    QSettings settings;
    settings.setValue(kLastDir.arg(key), folder);
    settings.setValue(kLastDir.arg(QStringLiteral("_default")), folder);
}

} // namespace

void setFileDialogProvider(const FileDialogProvider &replacement)
{
    provider() = replacement;
}

QString getOpenFileName(const QString &key, QWidget *parent, const QString &caption, const QString &folder,
                        const QString &filter, QString *selectedFilter, QFileDialog::Options options)
{
    const QString start = startFolder(key, folder);
    const QString result = provider().openFileName
                               ? provider().openFileName(parent, caption, start, filter, selectedFilter, options)
                               : QFileDialog::getOpenFileName(parent, caption, start, filter, selectedFilter, options);
    remember(key, result);
    return result;
}

QStringList getOpenFileNames(const QString &key, QWidget *parent, const QString &caption, const QString &folder,
                             const QString &filter, QString *selectedFilter, QFileDialog::Options options)
{
    const QString start = startFolder(key, folder);
    const QStringList result =
        provider().openFileNames ? provider().openFileNames(parent, caption, start, filter, selectedFilter, options)
                                 : QFileDialog::getOpenFileNames(parent, caption, start, filter, selectedFilter, options);
    if (!result.isEmpty())
        remember(key, result.first());
    return result;
}

QString getOpenDir(const QString &key, QWidget *parent, const QString &caption, const QString &folder,
                   QFileDialog::Options options)
{
    const QString start = startFolder(key, folder);
    const QString result = provider().existingDirectory
                               ? provider().existingDirectory(parent, caption, start, options)
                               : QFileDialog::getExistingDirectory(parent, caption, start, options);
    remember(key, result);
    return result;
}

QString getSaveFileName(const QString &key, QWidget *parent, const QString &caption, const QString &folder,
                        const QString &defaultName, const QString &filter, QString *selectedFilter,
                        QFileDialog::Options options)
{
    const QString initial = QDir(startFolder(key, folder)).absoluteFilePath(defaultName);
    QString chosenFilter;
    QString result = provider().saveFileName
                         ? provider().saveFileName(parent, caption, initial, filter, &chosenFilter, options)
                         : QFileDialog::getSaveFileName(parent, caption, initial, filter, &chosenFilter, options);
    if (selectedFilter != nullptr)
        *selectedFilter = chosenFilter;
    if (!result.isEmpty()) {
        const std::vector<QString> extensions = filterExtensions(chosenFilter);
        if (!extensions.empty() &&
            !hasExtension(result, QStringList(extensions.begin(), extensions.end())))
            result += '.' + extensions.front();
    }
    remember(key, result);
    return result;
}

std::vector<QString> filterExtensions(const QString &filter)
{
    static const QRegularExpression pattern(QStringLiteral("^.*\\((.*)\\)$"));
    std::vector<QString> result;
    const QRegularExpressionMatch match = pattern.match(filter);
    if (!match.hasMatch())
        return result;
    for (const QString &part : match.captured(1).split(' ', Qt::SkipEmptyParts)) {
        if (part.startsWith(QLatin1String("*.")))
            result.push_back(part.mid(2));
    }
    return result;
}

bool hasExtension(const QString &fileName, const QStringList &extensions)
{
    const QString name = QFileInfo(fileName).fileName();
    const int dot = name.lastIndexOf('.');
    const QString suffix = dot < 0 ? QString() : name.mid(dot + 1);
    for (const QString &extension : extensions) {
        if (extension == QLatin1String("*"))
            return true;
        if (dot >= 0 && suffix.compare(extension, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace QmvUtils
