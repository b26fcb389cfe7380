#include "io/ply/PlyReader.h"
#include "io/ply/PlyWriter.h"

#include <QBuffer>
#include <QByteArray>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Column
{
    const char *name;
    ply::Type type;
    double value;
};

// One value per scalar type, each exact in its type.
const std::vector<Column> kColumns = {
    {"a", ply::Type::Int8, -100},      {"b", ply::Type::UInt8, 200},     {"c", ply::Type::Int16, -30000},
    {"d", ply::Type::UInt16, 60000},   {"e", ply::Type::Int32, -2e9},    {"f", ply::Type::UInt32, 4e9},
    {"g", ply::Type::Float32, 0.375f}, {"h", ply::Type::Float64, 500012.123456789},
};

// Writes two vertices of every type, an unknown element and a face list.
QByteArray writeSample(ply::Format format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ply::Writer writer(buffer, format);
    writer.addComment("made in a test");
    writer.addElement("vertex", 2);
    for (const Column &column : kColumns)
        writer.addProperty(column.name, column.type);
    writer.addElement("camera", 1);
    writer.addProperty("focal", ply::Type::Float32);
    writer.addElement("face", 2);
    writer.addListProperty("vertex_indices", ply::Type::UInt8, ply::Type::UInt32);
    writer.writeHeader();
    for (int i = 0; i < 2; ++i) {
        for (const Column &column : kColumns)
            writer.write(column.value);
    }
    writer.write(35.5);
    for (double value : {3, 0, 1, 1, 4, 1, 0, 1, 1})
        writer.write(value);
    writer.finish();
    return bytes;
}

struct ReadBack
{
    std::vector<std::vector<double>> vertices;
    std::vector<std::vector<double>> faces;
    ply::Header header;
};

ReadBack readSample(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    ply::Reader reader(buffer);
    ReadBack back;
    back.header = reader.header();
    EXPECT_EQ(reader.onElement("vertex", [&](std::uint64_t, const ply::Record &record) {
        std::vector<double> values;
        for (std::size_t p = 0; p < kColumns.size(); ++p)
            values.push_back(record.value(p));
        back.vertices.push_back(values);
    }), 2u);
    EXPECT_EQ(reader.onElement("face", [&](std::uint64_t, const ply::Record &record) {
        back.faces.push_back(record.list(0));
    }), 2u);
    EXPECT_EQ(reader.onElement("texture", [](std::uint64_t, const ply::Record &) {}), 0u);
    reader.read();
    return back;
}

class PlyRoundTrip : public ::testing::TestWithParam<ply::Format>
{
};

TEST_P(PlyRoundTrip, EveryScalarTypeListsAndSkippedElementsComeBack)
{
    const ReadBack back = readSample(writeSample(GetParam()));
    EXPECT_EQ(back.header.format, GetParam());
    ASSERT_EQ(back.header.comments.size(), 1u);
    EXPECT_EQ(back.header.comments[0], "made in a test");
    ASSERT_EQ(back.vertices.size(), 2u);
    for (const std::vector<double> &vertex : back.vertices) {
        for (std::size_t p = 0; p < kColumns.size(); ++p)
            EXPECT_EQ(vertex[p], kColumns[p].value) << kColumns[p].name;
    }
    ASSERT_EQ(back.faces.size(), 2u);
    EXPECT_EQ(back.faces[0], (std::vector<double>{0, 1, 1}));
    EXPECT_EQ(back.faces[1], (std::vector<double>{1, 0, 1, 1}));
}

TEST_P(PlyRoundTrip, DataLargerThanTheReadBufferComesBackWhole)
{
    // About 3 MB of values, so records and words straddle the reader's 1 MiB refills.
    const int n = 120000;
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ply::Writer writer(buffer, GetParam());
        writer.addElement("vertex", n);
        writer.addProperty("x", ply::Type::Float64);
        writer.addProperty("y", ply::Type::Float32);
        writer.addProperty("c", ply::Type::UInt8);
        writer.addElement("face", n / 3);
        writer.addListProperty("vertex_indices", ply::Type::UInt8, ply::Type::Int32);
        writer.writeHeader();
        for (int i = 0; i < n; ++i) {
            writer.write(500000.125 + i);
            writer.write(i * 0.5);
            writer.write(i % 256);
        }
        for (int f = 0; f < n / 3; ++f) {
            writer.write(3);
            for (int k = 0; k < 3; ++k)
                writer.write(3 * f + k);
        }
        writer.finish();
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    ply::Reader reader(buffer);
    int vertices = 0;
    int faces = 0;
    reader.onElement("vertex", [&](std::uint64_t i, const ply::Record &record) {
        ASSERT_EQ(record.value(0), 500000.125 + double(i));
        ASSERT_EQ(record.value(1), double(i) * 0.5);
        ASSERT_EQ(record.value(2), double(i % 256));
        ++vertices;
    });
    reader.onElement("face", [&](std::uint64_t f, const ply::Record &record) {
        ASSERT_EQ(record.list(0), (std::vector<double>{3.0 * f, 3.0 * f + 1, 3.0 * f + 2}));
        ++faces;
    });
    reader.read();
    EXPECT_EQ(vertices, n);
    EXPECT_EQ(faces, n / 3);
}

INSTANTIATE_TEST_SUITE_P(Formats, PlyRoundTrip,
                         ::testing::Values(ply::Format::Ascii, ply::Format::BinaryLittleEndian,
                                           ply::Format::BinaryBigEndian));

TEST(PlyWriter, TextAndBinaryBytesAreAsDeclared)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ply::Writer writer(buffer, ply::Format::Ascii);
    writer.addElement("vertex", 1);
    writer.addProperty("x", ply::Type::Float64);
    writer.addProperty("y", ply::Type::Float32);
    writer.addProperty("red", ply::Type::UInt8);
    writer.writeHeader();
    writer.write(500012.5);
    writer.write(0.1);
    writer.write(255.9);
    writer.finish();
    EXPECT_EQ(bytes.toStdString(), "ply\nformat ascii 1.0\nelement vertex 1\nproperty double x\n"
                                   "property float y\nproperty uchar red\nend_header\n500012.5 0.1 255\n");

    QByteArray big;
    QBuffer bigBuffer(&big);
    bigBuffer.open(QIODevice::WriteOnly);
    ply::Writer bigWriter(bigBuffer, ply::Format::BinaryBigEndian);
    bigWriter.addElement("v", 1);
    bigWriter.addProperty("i", ply::Type::UInt32);
    bigWriter.writeHeader();
    bigWriter.write(0x01020304);
    bigWriter.finish();
    EXPECT_TRUE(big.endsWith(QByteArray("end_header\n\x01\x02\x03\x04", 15)));
}

TEST(PlyWriter, RefusesValuesBeyondOrShortOfTheDeclaration)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ply::Writer writer(buffer, ply::Format::BinaryLittleEndian);
    writer.addElement("vertex", 1);
    writer.addProperty("x", ply::Type::Float32);
    writer.writeHeader();
    EXPECT_THROW(writer.finish(), ply::WriteError);
    writer.write(1.0);
    EXPECT_THROW(writer.write(2.0), ply::WriteError);
}

TEST(PlyReader, HeaderFaultsAreHeaderErrors)
{
    const char *headers[] = {
        "",
        "plx\nformat ascii 1.0\nend_header\n",
        "ply\nformat ascii 2.0\nend_header\n",
        "ply\nformat ascii 1.0\nelement vertex -1\nend_header\n",
        "ply\nformat ascii 1.0\nelement vertex 1\nproperty float128 x\nend_header\n",
        "ply\nformat ascii 1.0\nproperty float x\nend_header\n",
        "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\n",
        "ply\nelement vertex 0\nend_header\n",
    };
    for (const char *text : headers) {
        QByteArray bytes(text);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_THROW(ply::Reader reader(buffer), ply::HeaderError) << text;
    }
}

template <std::size_t N> QByteArray bytesOf(const char (&text)[N])
{
    return QByteArray(text, static_cast<int>(N - 1));
}

TEST(PlyReader, ShortOrBadBodiesAreDataErrors)
{
    const QByteArray files[] = {
        bytesOf("ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nend_header\n1\n"),
        bytesOf("ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nend_header\n1,5\n"),
        bytesOf("ply\nformat binary_little_endian 1.0\nelement vertex 1\nproperty double x\nend_header\n\1\2\3"),
        // A garbage list count meets the end of the data.
        bytesOf("ply\nformat binary_little_endian 1.0\nelement face 1\nproperty list uint int i\nend_header\n"
                "\xff\xff\xff\xff\1\0\0\0"),
        bytesOf("ply\nformat ascii 1.0\nelement face 1\nproperty list uchar int i\nend_header\n-2 1 2\n"),
        // Counts no file of this size can hold fail before a handler could size anything.
        bytesOf("ply\nformat binary_little_endian 1.0\nelement vertex 4000000000000\nproperty float x\nend_header\n"
                "\0\0\0\0"),
        bytesOf("ply\nformat ascii 1.0\nelement vertex 4000000000000\nproperty float x\nend_header\n1\n"),
    };
    for (QByteArray bytes : files) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        ply::Reader reader(buffer);
        reader.onElement("vertex", [](std::uint64_t i, const ply::Record &) { EXPECT_EQ(i, 0u); });
        reader.onElement("face", [](std::uint64_t, const ply::Record &) {});
        EXPECT_THROW(reader.read(), ply::DataError) << bytes.toStdString();
    }
}

TEST(PlyReader, AliasesCrLfAndTrailingBlanksAreAccepted)
{
    QByteArray bytes("ply \r\nformat ascii 1.0\r\nobj_info from a scanner\r\nelement vertex 1\r\n"
                     "property int8 x\r\nproperty uint16 y \r\nproperty float64 z\r\nend_header\r\n-1 65535 +2.5\r\n");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    ply::Reader reader(buffer);
    ASSERT_EQ(reader.header().elements.size(), 1u);
    EXPECT_EQ(reader.header().objInfo, std::vector<std::string>{"from a scanner"});
    std::vector<double> values;
    reader.onElement("vertex", [&](std::uint64_t, const ply::Record &record) {
        values = {record.value(0), record.value(1), record.value(2)};
    });
    reader.read();
    EXPECT_EQ(values, (std::vector<double>{-1, 65535, 2.5}));
}

} // namespace
