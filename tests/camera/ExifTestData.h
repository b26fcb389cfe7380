#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// Builds EXIF APP1 payloads and JPEG files for the metadata tests.
class ExifBuilder
{
public:
    enum Ifd
    {
        Ifd0,
        ExifIfd,
        GpsIfd
    };

    explicit ExifBuilder(bool littleEndian) : mLittle(littleEndian) {}

    void add(Ifd ifd, std::uint16_t tag, std::uint16_t type, std::uint32_t count, const QByteArray &data);
    void ascii(Ifd ifd, std::uint16_t tag, const QByteArray &textWithNuls);
    void shortValue(Ifd ifd, std::uint16_t tag, std::uint16_t value);
    void rationals(Ifd ifd, std::uint16_t tag, const std::vector<std::pair<std::int32_t, std::int32_t>> &values);
    // Returns "Exif\0\0" followed by the TIFF structure.
    QByteArray payload() const;

    QByteArray u16(std::uint16_t v) const;
    QByteArray u32(std::uint32_t v) const;

private:
    struct Item
    {
        std::uint16_t tag, type;
        std::uint32_t count;
        QByteArray data;
    };
    bool mLittle;
    std::vector<Item> mItems[3];
};

// Returns an APP1 segment (marker, length, payload).
QByteArray app1(const QByteArray &payload);
// Returns the bytes of a small valid JPEG (w x h) with segments inserted after SOI.
QByteArray jpegWith(const QByteArray &segments, int width = 16, int height = 8);
// Returns an XMP APP1 payload: the signature, a NUL and the packet.
QByteArray xmpPayload(const QByteArray &packet);
// Wraps rdf:Description attributes and content in an x:xmpmeta packet.
QByteArray xmpPacket(const QByteArray &attributes, const QByteArray &content = QByteArray(),
                     const QByteArray &moreDescriptions = QByteArray());
