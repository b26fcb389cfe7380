// Opening and writing project files: load, loadAvro, writeFile, saveAvro, save, saveAs.
#include "model/HolmvarenProject.h"

#include "core/Approximator.h"
#include "core/tr_exception.h"
#include "io/avro/Exception.h"
#include "io/base/CachingDecoder.h"
#include "io/base/DataFile.h"
#include "io/base/DataFileReader.h"
#include "io/base/FileStreams.h"
#include "model/HolmvarenImageSet.h"
#include "model/ProjectSchema.h"
#include "model/StoredFolder.h"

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
    const QString absolutePath = QFileInfo(path).absoluteFilePath();
    Ptr project;
    if (isAvroProject(path))
        project = loadAvro(absolutePath, proxy);
    else if (isLegacyProject(path))
        project = loadFlatBuffers(absolutePath);
    else
        return nullptr;
    project->mPath = absolutePath;
    return project;
}

HolmvarenProject::Ptr HolmvarenProject::loadAvro(const QString &path, Approximator::Proxy *proxy)
{
    const QString absolutePath = QFileInfo(path).absoluteFilePath();
    try {
        const avro::ValidSchema schema = loadProjectSchema();
        Ptr project = create();
        HolmvarenAvro::DataFileReader reader(HolmvarenAvro::openFileInputStream(absolutePath, proxy), schema);
        HolmvarenAvro::skipTypesField(reader.decoder());
        decodeAvro(reader.decoder(), *project);
        reader.close();
        // Stored folders are relative to the file's folder.
        project->rebasePaths(QFileInfo(absolutePath).absoluteDir(), false);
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
    const QString absolutePath = path.isEmpty() ? path : QFileInfo(path).absoluteFilePath();
    // The folders are written relative to the file's folder; the project
    // itself keeps its absolute folders throughout.
    const StoredFolderScope storedFolders(QFileInfo(absolutePath).absoluteDir());
    if (isAvroProject(path)) {
        saveAvro(absolutePath, proxy);
        return {};
    }
    if (!isLegacyProject(path))
        throw std::runtime_error("Unknown file extension");
    if (proxy)
        return saveFlatBuffers(absolutePath, *proxy);
    Approximator::RunControl control;
    Approximator::Keys keys(control);
    Approximator::Proxy unwatched(&keys);
    return saveFlatBuffers(absolutePath, unwatched);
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
