#include "camera/JpegCodec.h"
#include "camera/PngCodec.h"
#include "camera/TiffHandler.h"

#include "camera/mvg/image/ImageIo.h"
#include "tests/common/TestHelpers.h"

#include <QFile>

#include <gtest/gtest.h>

#include <jpeglib.h>
#include <png.h>

#include <stdexcept>

using korvenda::test::TempDir;

namespace {

TEST(PngReadBuffer, ReadsExactlyWhatIsLeft)
{
    const QByteArray data("0123456789");
    PngReadBuffer buffer{&data, 0};
    PngReader reader(&buffer);
    ASSERT_TRUE(reader.isValid());
    buffer.offset = 4;
    unsigned char out[16] = {};
    read_data_fn(reader.png(), out, 6);
    EXPECT_EQ(buffer.offset, 10u);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(out), 6), QByteArray("456789"));
    try {
        read_data_fn(reader.png(), out, 1);
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Read error in read_data_fn");
    }
    EXPECT_EQ(buffer.offset, 10u);
}

TEST(PngReader, EmptyArrayFailsOnTheFirstRead)
{
    const QByteArray empty;
    PngReadBuffer buffer{&empty, 5};
    PngReader reader(&buffer);
    EXPECT_EQ(buffer.offset, 0u);
    ASSERT_TRUE(reader.isValid());
    EXPECT_THROW(png_read_info(reader.png(), reader.info()), std::runtime_error);
}

TEST(JpegDecompressor, TruncatedDataThrowsInsteadOfExiting)
{
    TempDir dir;
    const std::string path = dir.filePath("a.jpg").toStdString();
    std::vector<unsigned char> pixels(64 * 64 * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 7);
    ASSERT_TRUE(mvg::image::WriteImage(path, pixels, 64, 64, 3));
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll().left(400);
    JpegDecompressor decompressor(bytes);
    EXPECT_ANY_THROW({
        jpeg_read_header(decompressor.get(), TRUE);
        jpeg_start_decompress(decompressor.get());
        std::vector<unsigned char> row(64 * 3);
        while (decompressor->output_scanline < decompressor->output_height) {
            JSAMPROW r = row.data();
            jpeg_read_scanlines(decompressor.get(), &r, 1);
        }
    });
    const QByteArray nothing;
    EXPECT_THROW(JpegDecompressor{nothing}, std::runtime_error);
}

TEST(TIFFHandler, OpeningAndKeys)
{
    TempDir dir;
    {
        TIFFReadHandler missing(dir.filePath("none.tif"), true, "r");
        EXPECT_FALSE(missing.isValid());
        TIFFReadHandler missingPlain(dir.filePath("none.tif"), false, "r");
        EXPECT_FALSE(missingPlain.isValid());
    }
    const std::string path = dir.filePath("plain.tif").toStdString();
    ASSERT_TRUE(mvg::image::WriteTiff(path, std::vector<unsigned char>(12, 9), 2, 2, 3));
    TIFFReadHandler withKeys(QString::fromStdString(path), true, "r");
    EXPECT_TRUE(withKeys.isValid());
    EXPECT_NE(withKeys.gtif(), nullptr);
    TIFFReadHandler plain(QString::fromStdString(path), false, "r");
    EXPECT_TRUE(plain.isValid());
    EXPECT_EQ(plain.gtif(), nullptr);
    plain.close();
    EXPECT_FALSE(plain.isValid());

    // A file whose first directory offset points past its end.
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(4);
    file.write(QByteArray("\x00\xff\xff\x7f", 4));
    file.close();
    TIFFReadHandler bad(QString::fromStdString(path), true, "r");
    EXPECT_FALSE(bad.isValid());

    TIFFWriteHandler writer(dir.filePath("new.tif"), true, "w8");
    EXPECT_TRUE(writer.isValid());
}

} // namespace
