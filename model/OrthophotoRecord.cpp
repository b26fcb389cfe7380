#include "model/OrthophotoRecord.h"

#include "camera/CompressedImageCodec.h"
#include "camera/CompressedRgbaImageContainer.h"
#include "io/avro/Exception.h"
#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"
#include "io/base/DataFile.h"
#include "io/base/ValueCodecs.h"
#include "model/OrthophotoWorldInfo.h"
#include "model/RenderedObjectRecord.h"

#include <memory>
#include <stdexcept>
#include <vector>

namespace HolmvarenAvro {
namespace {

void encodeVector2d(CachingEncoder &e, const Eigen::Vector2d &v)
{
    e.encodeDouble(v.x());
    e.encodeDouble(v.y());
}

void decodeVector2d(CachingDecoder &d, Eigen::Vector2d &v)
{
    v.x() = d.decodeDouble();
    v.y() = d.decodeDouble();
}

} // namespace

void encodeOrthophotoWorldInfo(CachingEncoder &e, const OrthophotoWorldInfo &info)
{
    encodeVector2d(e, info.position);
    encodeVector2d(e, info.scale);
    encodeVector2d(e, info.skew);
}

void decodeOrthophotoWorldInfo(CachingDecoder &d, OrthophotoWorldInfo &info)
{
    decodeVector2d(d, info.position);
    decodeVector2d(d, info.scale);
    decodeVector2d(d, info.skew);
}

void encodeOrthophotoSubimage(CachingEncoder &e, const HolmvarenDOF::Subimage &tile)
{
    if (tile.data)
        throw std::logic_error("Orthophoto calculation data cannot be stored");
    const auto *compressed = dynamic_cast<const CompressedRgbaImageContainer *>(tile.container.get());
    if (compressed) {
        encodeCompressedImage(e, *compressed);
    } else {
        const CompressedRgbaImageContainer converted(tile.container ? tile.container->image() : QImage());
        encodeCompressedImage(e, converted);
    }
    encodeQPoint(e, tile.offset);
    encodeNullOptional(e);
}

void decodeOrthophotoSubimage(CachingDecoder &d, HolmvarenDOF::Subimage &tile)
{
    auto image = std::make_unique<CompressedRgbaImageContainer>();
    decodeCompressedImage(d, *image);
    tile.container = std::move(image);
    decodeQPoint(d, tile.offset);
    const std::size_t branch = d.decodeUnionIndex();
    if (branch == 1)
        throw avro::Exception("Orthophoto calculation data is not supported");
    if (branch != 0)
        throw avro::Exception("Union index too big");
    d.decodeNull();
}

void encodeOrthophoto(CachingEncoder &e, const HolmvarenDOF &dof)
{
    encodeRenderedObject(e, dof);
    encodeOrthophotoWorldInfo(e, dof.worldInfo());
    e.arrayStart();
    if (!dof.subimages().empty()) {
        e.setItemCount(dof.subimages().size());
        for (const HolmvarenDOF::Subimage &tile : dof.subimages()) {
            e.startItem();
            encodeOrthophotoSubimage(e, tile);
        }
    }
    e.arrayEnd();
}

void decodeOrthophoto(CachingDecoder &d, HolmvarenDOF &dof)
{
    decodeRenderedObject(d, dof);
    decodeOrthophotoWorldInfo(d, dof.worldInfo());
    std::vector<HolmvarenDOF::Subimage> tiles;
    for (std::size_t n = d.arrayStart(); n != 0; n = d.arrayNext()) {
        for (std::size_t i = 0; i < n; ++i) {
            tiles.emplace_back();
            decodeOrthophotoSubimage(d, tiles.back());
        }
    }
    dof.setSubimages(tiles);
}

} // namespace HolmvarenAvro
