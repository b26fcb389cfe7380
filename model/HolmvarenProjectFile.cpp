// Opening and writing project files: load, loadAvro, writeFile, saveAvro, save, saveAs.
#include "model/HolmvarenProject.h"

#include "core/Approximator.h"
#include "core/tr_exception.h"
#include "io/avro/Exception.h"
#include "io/base/CachingDecoder.h"
#include "io/base/DataFile.h"
#include "io/base/DataFileReader.h"
#include "io/base/FileStreams.h"
#include "model/CurrentDirectoryGuard.h"
#include "model/HolmvarenImageSet.h"
#include "model/ProjectSchema.h"

#include <iostream>
#include <stdexcept>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

bool isAvroProject(const QString &path)
{
    return path.endsWith(QLatin1String(".Kvp"), Qt::CaseInsensitive);
}

bool isLegacyProject(const QString &path)
{
    return path.endsWith(QLatin1String(".Kvproject"), Qt::CaseInsensitive);
}

std::runtime_error translatedError(const char *key)
{
    return std::runtime_error(QCoreApplication::translate("HolmvarenProject", key).toUtf8().toStdString());
}

bool isStopped(const Approximator::Proxy *proxy)
{
    return proxy && proxy->runControl().isHalted();
}

} // namespace

HolmvarenProject::Ptr HolmvarenProject::create()
{
    return std::make_shared<HolmvarenProject>();
}

HolmvarenProject::Ptr HolmvarenProject::load(const QString &path, Approximator::Proxy *proxy)
{
    if (!QFileInfo::exists(path))
        throw translatedError("error_no_file");
    // Absolute before any rebase moves the current directory.
    const QString absolutePath = QFileInfo(path).absoluteFilePath();
    Ptr project;
    if (isAvroProject(path))
        project = loadAvro(absolutePath, proxy);
    else if (isLegacyProject(path))
        project = loadFlatBuffers(absolutePath);
    else
        return nullptr;
    project->mPath = absolutePath;
    project->rebasePaths(QDir(project->imageSet()->directory()), false);
    return project;
}

HolmvarenProject::Ptr HolmvarenProject::loadAvro(const QString &path, Approximator::Proxy *proxy)
{
    const QString absolutePath = QFileInfo(path).absoluteFilePath();
    // A failed load leaves the open project's folders resolving as before.
    CurrentDirectoryGuard currentDirectory;
    try {
        const avro::ValidSchema schema = loadProjectSchema();
        Ptr project = create();
        project->rebasePaths(QFileInfo(absolutePath).absoluteDir(), true);
        HolmvarenAvro::DataFileReader reader(HolmvarenAvro::openFileInputStream(absolutePath, proxy), schema);
        HolmvarenAvro::skipTypesField(reader.decoder());
        decodeAvro(reader.decoder(), *project);
        reader.close();
        currentDirectory.release();
        return project;
    } catch (const std::runtime_error &e) {
        // A stop stays a stop; every other error means the file is unreadable.
        if (isStopped(proxy))
            throw;
        std::cerr << "Avro error: " << e.what() << std::endl;
        throw tr_exception("AvroTrException", "data_decoding_failed");
    }
}

QStringList HolmvarenProject::writeFile(const QString &path, Approximator::Proxy *proxy)
{
    if (path.isNull())
        throw std::logic_error("Filename not set!");
    const QDir imageFolder(imageSet()->directory().absolutePath());
    // Absolute, since the rebase below moves the current directory.
    const QString absolutePath = path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
    rebasePaths(QFileInfo(absolutePath).absoluteDir(), false);
    QStringList warnings;
    try {
        if (isAvroProject(path)) {
            saveAvro(absolutePath, proxy);
        } else if (isLegacyProject(path)) {
            if (proxy) {
                warnings = saveFlatBuffers(absolutePath, *proxy);
            } else {
                Approximator::RunControl control;
                Approximator::Keys keys(control);
                Approximator::Proxy unwatched(&keys);
                warnings = saveFlatBuffers(absolutePath, unwatched);
            }
        } else {
            throw std::runtime_error("Unknown file extension");
        }
    } catch (...) {
        rebasePaths(imageFolder, false);
        throw;
    }
    rebasePaths(imageFolder, false);
    return warnings;
}

void HolmvarenProject::saveAvro(const QString &path, Approximator::Proxy *proxy)
{
    try {
        const avro::ValidSchema schema = loadProjectSchema();
        const auto codec = [this](HolmvarenAvro::CachingEncoder &encoder) { encodeAvro(encoder, *this); };
        const uint64_t total = HolmvarenAvro::estimateDataFileSize(schema, codec);
        HolmvarenAvro::writeDataFile(HolmvarenAvro::openFileOutputStream(path, total, proxy), schema, codec);
    } catch (const avro::Exception &e) {
        std::cerr << "Avro error: " << e.what() << std::endl;
        throw tr_exception("AvroTrException", "data_encoding_failed");
    }
}

QStringList HolmvarenProject::save(Approximator::Proxy *proxy)
{
    setName(QFileInfo(mPath).completeBaseName());
    return writeFile(mPath, proxy);
}

QStringList HolmvarenProject::saveAs(const QString &path, Approximator::Proxy *proxy)
{
    setPath(path);
    return save(proxy);
}
