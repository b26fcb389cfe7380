// oneTBB before Qt: TBB declares members named emit.
#include <tbb/blocked_range2d.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "mesh/TextureCompression.h"

#include <QImage>

#include <algorithm>

#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>

std::vector<unsigned char> CompressTextureImage(const QImage &image)
{
    const bool hasAlpha = image.hasAlphaChannel();
    const std::size_t blockBytes = hasAlpha ? 16 : 8;
    const int width = image.width(), height = image.height();
    const int bw = (width + 3) / 4, bh = (height + 3) / 4;
    std::vector<unsigned char> blocks(std::size_t(bw) * std::size_t(bh) * blockBytes, 0);
    if (width <= 0 || height <= 0)
        return blocks;
    // RGB32 rows are 0xffRRGGBB already: read as they are.
    const bool direct = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32;
    const QImage argb = direct ? image : image.convertToFormat(QImage::Format_ARGB32);
    tbb::task_group_context context;
    tbb::parallel_for(
        tbb::blocked_range2d<int, int>(0, bh, 1, 0, bw, 1),
        [&](const tbb::blocked_range2d<int, int> &range) {
            unsigned char texels[64];
            for (int i = range.rows().begin(); i < range.rows().end(); ++i) {
                const QRgb *rows[4];
                for (int r = 0; r < 4; ++r)
                    rows[r] = reinterpret_cast<const QRgb *>(argb.constScanLine(std::min(4 * i + r, height - 1)));
                for (int j = range.cols().begin(); j < range.cols().end(); ++j) {
                    unsigned char *out = texels;
                    for (int r = 0; r < 4; ++r)
                        for (int k = 0; k < 4; ++k) {
                            const QRgb p = rows[r][std::min(4 * j + k, width - 1)];
                            *out++ = (unsigned char)qRed(p);
                            *out++ = (unsigned char)qGreen(p);
                            *out++ = (unsigned char)qBlue(p);
                            *out++ = (unsigned char)qAlpha(p);
                        }
                    stb_compress_dxt_block(blocks.data() + (std::size_t(i) * std::size_t(bw) + std::size_t(j)) * blockBytes,
                                           texels, hasAlpha ? 1 : 0, STB_DXT_HIGHQUAL);
                }
            }
        },
        tbb::auto_partitioner(), context);
    return blocks;
}
