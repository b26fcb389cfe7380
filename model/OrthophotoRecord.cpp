#include "model/OrthophotoRecord.h"

#include "camera/CompressedImageCodec.h"
#include "camera/CompressedRgbaImageContainer.h"
#include "io/avro/Exception.h"
#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"
#include "io/base/DataFile.h"
#include "io/base/ValueCodecs.h"
#include "model/HolmvarenImageSet.h"
#include "model/ImageSetRecord.h"
#include "model/OrthophotoWorldInfo.h"
#include "model/RecordSupport.h"
#include "model/RenderedObjectRecord.h"

#include <cstdint>
#include <map>
#include <memory>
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

using RowMajorMatrixXd = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Record MatrixXd: rows and cols as ints, then the values row by row.
void encodeMatrixXd(CachingEncoder &e, const Eigen::MatrixXd &m)
{
    e.encodeInt(static_cast<int32_t>(m.rows()));
    e.encodeInt(static_cast<int32_t>(m.cols()));
    e.arrayStart();
    if (m.rows() > 0 && m.cols() > 0) {
        e.setItemCount(static_cast<std::size_t>(m.rows()) * static_cast<std::size_t>(m.cols()));
        for (Eigen::Index row = 0; row < m.rows(); ++row)
            for (Eigen::Index col = 0; col < m.cols(); ++col)
                e.encodeDouble(m(row, col));
    }
    e.arrayEnd();
}

// The values are gathered as they arrive, so a corrupt size claims no
// storage of its own; the matrix is sized once they are all there.
void decodeMatrixXd(CachingDecoder &d, Eigen::MatrixXd &m)
{
    const int32_t rows = d.decodeInt();
    const int32_t cols = d.decodeInt();
    if (rows < 0 || cols < 0)
        throwDecodingFailed();
    const std::size_t total = std::size_t(rows) * std::size_t(cols);
    std::vector<double> values;
    for (std::size_t n = d.arrayStart(); n != 0; n = d.arrayNext()) {
        for (std::size_t i = 0; i < n; ++i) {
            if (values.size() == total)
                throw avro::Exception("Too many values for dynamic matrix");
            if (values.size() == values.capacity())
                reserveAnnounced(values, total);
            values.push_back(d.decodeDouble());
        }
    }
    if (values.size() != total)
        throw avro::Exception("Too few values for dynamic matrix");
    m = Eigen::Map<const RowMajorMatrixXd>(values.data(), rows, cols);
}

void encodeGains(CachingEncoder &e, const std::map<std::uint64_t, double> &gains)
{
    e.arrayStart();
    if (!gains.empty()) {
        e.setItemCount(gains.size());
        for (const auto &[key, value] : gains) {
            e.startItem();
            encodeInt64(e, static_cast<int64_t>(key));
            e.encodeDouble(value);
        }
    }
    e.arrayEnd();
}

void decodeGains(CachingDecoder &d, std::map<std::uint64_t, double> &gains)
{
    gains.clear();
    for (std::size_t n = d.arrayStart(); n != 0; n = d.arrayNext()) {
        for (std::size_t i = 0; i < n; ++i) {
            int64_t key = 0;
            decodeInt64(d, key);
            gains[static_cast<std::uint64_t>(key)] = d.decodeDouble();
        }
    }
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

void encodeOrthophotoData(CachingEncoder &e, const HolmvarenDOF::Data &data)
{
    if (data.imageSet)
        encodeImageSet(e, *data.imageSet);
    else
        encodeImageSet(e, HolmvarenImageSet());
    encodeVector3d(e, data.origin);
    encodeMatrixXd(e, data.dsmMatrix);
    e.encodeFloat(data.cellSize);
    e.encodeInt(data.cellResolution);
    encodeQPoint(e, data.minCorner);
    encodeQPoint(e, data.maxCorner);
    encodeGains(e, data.gains);
}

void decodeOrthophotoData(CachingDecoder &d, HolmvarenDOF::Data &data)
{
    data.imageSet = std::make_shared<HolmvarenImageSet>();
    decodeImageSet(d, *data.imageSet);
    decodeVector3d(d, data.origin);
    decodeMatrixXd(d, data.dsmMatrix);
    data.cellSize = d.decodeFloat();
    data.cellResolution = d.decodeInt();
    decodeQPoint(d, data.minCorner);
    decodeQPoint(d, data.maxCorner);
    decodeGains(d, data.gains);
}

void encodeOrthophotoSubimage(CachingEncoder &e, const HolmvarenDOF::Subimage &tile)
{
    const auto *compressed = dynamic_cast<const CompressedRgbaImageContainer *>(tile.container.get());
    if (compressed) {
        encodeCompressedImage(e, *compressed);
    } else {
        const CompressedRgbaImageContainer converted(tile.container ? tile.container->image() : QImage());
        encodeCompressedImage(e, converted);
    }
    encodeQPoint(e, tile.offset);
    if (tile.data) {
        e.encodeUnionIndex(1);
        encodeOrthophotoData(e, *tile.data);
    } else {
        encodeNullOptional(e);
    }
}

void decodeOrthophotoSubimage(CachingDecoder &d, HolmvarenDOF::Subimage &tile)
{
    auto image = std::make_unique<CompressedRgbaImageContainer>();
    decodeCompressedImage(d, *image);
    tile.container = std::move(image);
    decodeQPoint(d, tile.offset);
    if (!decodeOptionalBranch(d))
        return;
    if (!tile.data)
        tile.data = std::make_shared<HolmvarenDOF::Data>();
    decodeOrthophotoData(d, *tile.data);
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
