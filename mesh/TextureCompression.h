#pragma once

#include <vector>

class QImage;

// Compresses an image into S3TC blocks for the GPU: DXT5 (16 bytes a block)
// when it has an alpha channel, else DXT1 (8 bytes), in stb_dxt's high
// quality mode. ceil(w / 4) x ceil(h / 4) blocks, row after row; texels past
// the right or bottom edge repeat the last column or row. Blocks are
// compressed in parallel.
std::vector<unsigned char> CompressTextureImage(const QImage &image);
