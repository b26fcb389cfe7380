// Orthophotos as ground overlays in KMZ archives or KML documents.
#include "io/cad/KMLLoadSaveFormat.h"

#include "io/formats/FormatIdentity.h"
#include "io/formats/FormatProgress.h"
#include "io/formats/LoadSaveMessages.h"
#include "io/formats/NumberText.h"
#include "io/formats/PieceFileName.h"
#include "io/formats/SaveFile.h"
#include "io/formats/TemporaryTarget.h"
#include "model/DofManipulation.h"
#include "model/HolmvarenDOF.h"

#include "camera/AbstractImageContainer.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamWriter>

#include <minizip/zip.h>

#include <cmath>
#include <cstdio>

namespace {

const QString kLabel = QStringLiteral("KML/KMZ");

LoadSaveResult saveError(const char *reason)
{
    return loadSaveError("save_dof_error", kLabel, reason);
}

// "lon,lat lon,lat lon,lat lon,lat" of the tile's lower-left, lower-right,
// upper-right and upper-left outer corners (pixel (i, j) covers [i, i + 1) x [j, j + 1)).
QString cornerText(const OrthophotoWorldInfo &info, int w, int h, const KmlCrsConverter &convert)
{
    const double corners[4][2] = {{0.0, double(h)}, {double(w), double(h)}, {double(w), 0.0}, {0.0, 0.0}};
    QByteArray text;
    for (int k = 0; k < 4; ++k) {
        double x = 0.0, y = 0.0;
        info.pixelToWorld(corners[k][0], corners[k][1], x, y);
        double lat = 0.0, lon = 0.0, height = 0.0;
        convert(x, y, 0.0, lat, lon, height);
        if (k > 0)
            text.append(' ');
        numbertext::appendScientific(text, lon, 17);
        text.append(',');
        numbertext::appendScientific(text, lat, 17);
    }
    return QString::fromLatin1(text);
}

bool addEntry(zipFile zip, const QString &name, const QByteArray &bytes)
{
    const QDateTime now = QDateTime::currentDateTime();
    zip_fileinfo info{};
    info.tmz_date.tm_sec = uInt(now.time().second());
    info.tmz_date.tm_min = uInt(now.time().minute());
    info.tmz_date.tm_hour = uInt(now.time().hour());
    info.tmz_date.tm_mday = uInt(now.date().day());
    info.tmz_date.tm_mon = uInt(now.date().month() - 1);
    info.tmz_date.tm_year = uInt(now.date().year());
    const QByteArray utf8 = name.toUtf8();
    const int large = quint64(bytes.size()) >= 0xffffffffull ? 1 : 0;
    if (zipOpenNewFileInZip4_64(zip, utf8.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9, 0,
                                -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 813, 0x0800, large) != ZIP_OK)
        return false;
    bool ok = true;
    // Written in pieces: the length argument is 32-bit.
    for (qint64 offset = 0; offset < bytes.size() && ok; offset += (1 << 30)) {
        const auto length = unsigned(std::min<qint64>(bytes.size() - offset, 1 << 30));
        ok = zipWriteInFileInZip(zip, bytes.constData() + offset, length) == ZIP_OK;
    }
    return zipCloseFileInZip(zip) == ZIP_OK && ok;
}

} // namespace

bool writeKmz(const QString &path, const std::map<QString, QByteArray> &entries, const QByteArray &document)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    TemporaryTarget temporary(path);
    if (temporary.path().isEmpty())
        return false;
    zipFile zip = zipOpen64(QFile::encodeName(temporary.path()).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (const auto &[name, bytes] : entries)
        ok = addEntry(zip, name, bytes) && ok;
    ok = addEntry(zip, QStringLiteral("document.kml"), document) && ok;
    ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    return ok && temporary.commit(path);
}

LoadSaveResult KMLLoadSaveFormat<HolmvarenDOF>::save(LoadSaveOptions &options, const HolmvarenDOF &orthophoto) const
{
    if (!crs.isValid())
        return saveError("no_crs_error");
    const KmlCrsConverter convert = _local_kmlSaveCreateCrsConverter(crs);
    if (!convert)
        return loadSaveFailure(QStringLiteral("Internal error while creating coordinate system converter"));

    // A resampled copy keeps the orthophoto's outer corner.
    std::shared_ptr<HolmvarenDOF> resampled;
    const HolmvarenDOF *image = &orthophoto;
    const OrthophotoWorldInfo &source = orthophoto.worldInfo();
    if (cellSize != -1.0 && std::abs(cellSize - source.scale.x()) > 0.001) {
        if (!(cellSize > 0.0) || !std::isfinite(cellSize))
            return saveError("image_error");
        if (!orthophoto.subimages().empty()) {
            const QRectF world = orthophoto.worldRect();
            const QSize size(int(std::floor(std::abs(world.width()) / cellSize + 0.5)),
                             int(std::floor(std::abs(world.height()) / cellSize + 0.5)));
            const QPointF corner(source.position.x() - (source.scale.x() + source.skew.x()) / 2.0,
                                 source.position.y() - (source.skew.y() + source.scale.y()) / 2.0);
            resampled = DofManipulation::extract(orthophoto, corner, size, cellSize);
            image = resampled.get();
        }
    }

    std::vector<std::shared_ptr<HolmvarenDOF>> parts;
    if (split) {
        if (maxTileSize <= 0)
            return saveError("image_error");
        parts = DofManipulation::extractTiles(*image, maxTileSize);
        if (parts.empty())
            return saveError("image_error");
    }
    std::size_t tileCount = 0;
    for (const auto &part : parts)
        tileCount += part->subimages().size();
    if (!split)
        tileCount = image->subimages().size();
    FormatProgress progress(options, tileCount);

    const bool plainKml = options.fileName.endsWith(QStringLiteral(".kml"), Qt::CaseInsensitive);
    const std::size_t partCount = split ? parts.size() : 1;
    for (std::size_t i = 0; i < partCount; ++i) {
        const HolmvarenDOF &part = split ? *parts[i] : *image;
        if (part.subimages().empty())
            continue;
        const QString path = partCount == 1 ? options.fileName : pieceFileName(options.fileName, int(i + 1), true);
        const QFileInfo pathInfo(path);
        const QString prefix = plainKml ? pathInfo.completeBaseName() + QStringLiteral("_") : QString();

        QByteArray document;
        QBuffer buffer(&document);
        buffer.open(QIODevice::WriteOnly);
        QXmlStreamWriter xml(&buffer);
        xml.setCodec("UTF-8");
        xml.setAutoFormatting(true);
        xml.setAutoFormattingIndent(4);
        xml.writeStartDocument(QStringLiteral("1.0"));
        xml.writeStartElement("kml");
        xml.writeAttribute("xmlns", "http://www.opengis.net/kml/2.2");
        xml.writeAttribute("xmlns:gx", "http://www.google.com/kml/ext/2.2");
        xml.writeStartElement("Document");
        std::map<QString, QByteArray> textures;
        for (std::size_t j = 0; j < part.subimages().size(); ++j) {
            const HolmvarenDOF::Subimage &tile = part.subimages()[j];
            const QImage texture = tile.container->image();
            QByteArray png;
            QBuffer pngBuffer(&png);
            pngBuffer.open(QIODevice::WriteOnly);
            if (texture.isNull() || !texture.save(&pngBuffer, "PNG"))
                return saveError("image_error");
            const QString entry = QStringLiteral("%1texture_%2.png").arg(prefix).arg(j);
            textures.emplace(entry, png);
            xml.writeStartElement("GroundOverlay");
            xml.writeTextElement("name", QStringLiteral("%1_%2").arg(part.name).arg(j));
            xml.writeTextElement("description", QStringLiteral("Digital orthophoto made with %1")
                                                    .arg(QLatin1String(formats::ProgramTitle)));
            xml.writeStartElement("Icon");
            xml.writeTextElement("href", entry);
            xml.writeEndElement();
            xml.writeStartElement("gx:LatLonQuad");
            xml.writeTextElement("coordinates", cornerText(part.worldInfoAt(tile.offset), texture.width(),
                                                           texture.height(), convert));
            xml.writeEndElement();
            xml.writeEndElement();
            progress.units(1);
        }
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndDocument();

        if (!plainKml) {
            if (!writeKmz(path, textures, document))
                return saveError("zipping_error");
            continue;
        }
        for (const auto &[name, bytes] : textures) {
            SaveFile file(QDir(pathInfo.absolutePath()).absoluteFilePath(name));
            if (!file.open() || file.device().write(bytes) != bytes.size() || !file.commit())
                return saveError("write_error");
        }
        SaveFile file(path);
        if (!file.open() || file.device().write(document) != document.size() || !file.commit())
            return saveError("write_error");
    }
    return LoadSaveResult{};
}

LoadSaveResult KMLLoadSaveFormat<HolmvarenDOF>::load(LoadSaveOptions &, std::shared_ptr<HolmvarenDOF> &) const
{
    return unknownFormatLoad();
}
