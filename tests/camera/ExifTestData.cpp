#include "tests/camera/ExifTestData.h"

#include "camera/mvg/image/ImageIo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

QByteArray ExifBuilder::u16(std::uint16_t v) const
{
    QByteArray b(2, 0);
    b[mLittle ? 0 : 1] = char(v & 0xff);
    b[mLittle ? 1 : 0] = char(v >> 8);
    return b;
}

QByteArray ExifBuilder::u32(std::uint32_t v) const
{
    QByteArray b(4, 0);
    for (int i = 0; i < 4; ++i)
        b[mLittle ? i : 3 - i] = char((v >> (8 * i)) & 0xff);
    return b;
}

void ExifBuilder::add(Ifd ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count, const QByteArray &data)
{
    mItems[ifd].push_back({tag, type, count, data});
}

void ExifBuilder::ascii(Ifd ifd, std::uint16_t tag, const QByteArray &textWithNuls)
{
    add(ifd, tag, 2, std::uint32_t(textWithNuls.size()), textWithNuls);
}

void ExifBuilder::shortValue(Ifd ifd, std::uint16_t tag, std::uint16_t value)
{
    add(ifd, tag, 3, 1, u16(value));
}

void ExifBuilder::rationals(Ifd ifd, std::uint16_t tag,
                            const std::vector<std::pair<std::int32_t, std::int32_t>> &values)
{
    QByteArray data;
    for (const auto &[n, d] : values)
        data += u32(std::uint32_t(n)) + u32(std::uint32_t(d));
    add(ifd, tag, 5, std::uint32_t(values.size()), data);
}

QByteArray ExifBuilder::payload() const
{
    std::vector<Item> items[3] = {mItems[0], mItems[1], mItems[2]};
    // Pointer entries first so that their offsets can be patched below.
    const bool hasExif = !items[ExifIfd].empty(), hasGps = !items[GpsIfd].empty();
    if (hasExif)
        items[Ifd0].push_back({0x8769, 4, 1, QByteArray(4, 0)});
    if (hasGps)
        items[Ifd0].push_back({0x8825, 4, 1, QByteArray(4, 0)});
    std::uint32_t ifdOffset[3];
    std::uint32_t offset = 8;
    for (int i = 0; i < 3; ++i) {
        ifdOffset[i] = offset;
        if (i == Ifd0 || !items[i].empty())
            offset += 2 + 12 * std::uint32_t(items[i].size()) + 4;
    }
    QByteArray tiff = (mLittle ? QByteArray("II") : QByteArray("MM")) + u16(42) + u32(8);
    QByteArray dataArea;
    for (int i = 0; i < 3; ++i) {
        if (i != Ifd0 && items[i].empty())
            continue;
        tiff += u16(std::uint16_t(items[i].size()));
        for (const Item &item : items[i]) {
            QByteArray value = item.data;
            if (item.tag == 0x8769 && i == Ifd0)
                value = u32(ifdOffset[ExifIfd]);
            else if (item.tag == 0x8825 && i == Ifd0)
                value = u32(ifdOffset[GpsIfd]);
            tiff += u16(item.tag) + u16(item.type) + u32(item.count);
            if (value.size() <= 4) {
                tiff += value + QByteArray(4 - value.size(), 0);
            } else {
                tiff += u32(offset + std::uint32_t(dataArea.size()));
                dataArea += value;
            }
        }
        tiff += u32(0);
    }
    return QByteArray("Exif\0\0", 6) + tiff + dataArea;
}

QByteArray app1(const QByteArray &payload)
{
    const int length = payload.size() + 2;
    return QByteArray("\xff\xe1", 2) + char(length >> 8) + char(length & 0xff) + payload;
}

QByteArray jpegWith(const QByteArray &segments, int width, int height)
{
    QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath("plain.jpg").toStdString();
    std::vector<unsigned char> pixels(std::size_t(width) * height * 3, 128);
    mvg::image::WriteImage(path, pixels, width, height, 3, 90);
    QFile file(QString::fromStdString(path));
    file.open(QIODevice::ReadOnly);
    const QByteArray jpeg = file.readAll();
    return jpeg.left(2) + segments + jpeg.mid(2);
}

QByteArray xmpPayload(const QByteArray &packet)
{
    return QByteArray("http://ns.adobe.com/xap/1.0/") + '\0' + packet;
}

QByteArray xmpPacket(const QByteArray &attributes, const QByteArray &content, const QByteArray &moreDescriptions)
{
    return "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           "  <rdf:Description rdf:about=\"\" " +
           attributes + ">" + content + "</rdf:Description>" + moreDescriptions +
           "\n </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
}
