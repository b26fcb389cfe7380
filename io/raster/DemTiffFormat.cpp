// Surface models as one-band GeoTIFFs of heights.
#include "io/raster/RasterFormats.h"

#include "camera/TiffHandler.h"
#include "core/LocaleGuard.h"
#include "crs/CrsRegistry.h"
#include "crs/CsHandler.h"
#include "io/formats/FileCoordinates.h"
#include "io/formats/LoadSaveMessages.h"
#include "io/formats/TemporaryTarget.h"
#include "io/raster/GeoKeys.h"
#include "model/DsmGridHelpers.h"
#include "model/HolmvarenMeshCloud.h"

#include <geokeys.h>
#include <geotiffio.h>
#include <tiffio.h>
#include <xtiffio.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr ttag_t TagGdalNoData = 42113;
const char *const NoDataText = "-2.0e38";
const QString Label = QStringLiteral("TIFF");

TIFFExtendProc previousExtender = nullptr;

void extendTiffTags(TIFF *tif)
{
    if (previousExtender)
        previousExtender(tif);
    static const TIFFFieldInfo fields[] = {
        {TagGdalNoData, -1, -1, TIFF_ASCII, FIELD_CUSTOM, 1, 0, const_cast<char *>("GDAL_NODATA")},
    };
    TIFFMergeFieldInfo(tif, fields, 1);
}

// Installed while the program's static objects are made, before any thread opens a TIFF.
const bool extenderInstalled = [] {
    installTiffTagExtender();
    return true;
}();

template <typename T> T parseNoData(const char *text)
{
    if constexpr (std::is_same_v<T, float>)
        return std::strtof(text, nullptr);
    else if constexpr (std::is_same_v<T, std::int32_t>)
        return static_cast<T>(std::strtol(text, nullptr, 10));
    else
        return static_cast<T>(std::strtoll(text, nullptr, 10));
}

// Rows of samples, from strips or from tiles (a band of tiles at a time).
class SampleRows
{
public:
    SampleRows(TIFF *tif, uint32_t columns, int bytesPerSample) : mTif(tif), mColumns(columns), mBytes(bytesPerSample)
    {
        mTiled = TIFFIsTiled(tif);
        if (mTiled) {
            TIFFGetField(tif, TIFFTAG_TILEWIDTH, &mTileWidth);
            TIFFGetField(tif, TIFFTAG_TILELENGTH, &mTileLength);
            mTile.resize(std::size_t(std::max<tmsize_t>(0, TIFFTileSize(tif))));
            mBand.resize(std::size_t(columns) * mTileLength * std::size_t(bytesPerSample));
        } else {
            mLine.resize(std::size_t(std::max<tmsize_t>(TIFFScanlineSize(tif), tmsize_t(columns) * bytesPerSample)));
        }
    }

    bool valid() const
    {
        return mTiled ? mTileWidth > 0 && mTileLength > 0 &&
                            mTile.size() >= std::size_t(mTileWidth) * mTileLength * std::size_t(mBytes)
                      : TIFFScanlineSize(mTif) >= tmsize_t(mColumns) * mBytes;
    }

    // Row s of samples; null when it cannot be read.
    const unsigned char *row(uint32_t s)
    {
        if (!mTiled)
            return TIFFReadScanline(mTif, mLine.data(), s, 0) < 0 ? nullptr : mLine.data();
        const uint32_t top = s - s % mTileLength;
        if (top != mBandTop) {
            for (uint32_t x = 0; x < mColumns; x += mTileWidth) {
                if (TIFFReadTile(mTif, mTile.data(), x, top, 0, 0) < 0)
                    return nullptr;
                const uint32_t width = std::min(mTileWidth, mColumns - x);
                for (uint32_t r = 0; r < mTileLength; ++r)
                    std::memcpy(mBand.data() + (std::size_t(r) * mColumns + x) * mBytes,
                                mTile.data() + std::size_t(r) * mTileWidth * mBytes, std::size_t(width) * mBytes);
            }
            mBandTop = top;
        }
        return mBand.data() + std::size_t(s - top) * mColumns * mBytes;
    }

private:
    TIFF *mTif;
    uint32_t mColumns;
    int mBytes;
    bool mTiled = false;
    uint32_t mTileWidth = 0, mTileLength = 0;
    uint32_t mBandTop = std::numeric_limits<uint32_t>::max();
    std::vector<unsigned char> mLine, mTile, mBand;
};

struct ElevationRead
{
    HolmvarenMeshCloud::HeightGrid &heights;
    Eigen::Matrix<std::uint8_t, Eigen::Dynamic, Eigen::Dynamic> &grey;
    TIFF *tif;
    uint32_t columns;
    uint32_t rows;
    const char *noData; // null: every sample is valid
    double zScale;
    double originZ;
    double verticalFactor;
};

template <typename T> bool readElevationRows(const ElevationRead &read)
{
    SampleRows samples(read.tif, read.columns, int(sizeof(T)));
    if (!samples.valid())
        return false;
    const T noData = read.noData ? parseNoData<T>(read.noData) : T();
    const double minusInfinity = -std::numeric_limits<double>::infinity();
    double smallest = std::numeric_limits<double>::infinity();
    double largest = -std::numeric_limits<double>::infinity();
    for (uint32_t s = 0; s < read.rows; ++s) {
        const unsigned char *line = samples.row(s);
        if (!line)
            return false;
        const Eigen::Index r = Eigen::Index(read.rows - 1 - s);
        for (uint32_t c = 0; c < read.columns; ++c) {
            T u;
            std::memcpy(&u, line + std::size_t(c) * sizeof(T), sizeof(T));
            const double du = double(u);
            const double dn = double(noData);
            const bool missing = read.noData && std::abs(du - dn) * 1e12 <= std::min(std::abs(du), std::abs(dn));
            double height = minusInfinity;
            if (!missing && std::isfinite(du)) {
                height = (du * read.verticalFactor - read.originZ) * read.zScale;
                smallest = std::min(smallest, height);
                largest = std::max(largest, height);
            }
            read.heights(r, Eigen::Index(c)) = height;
        }
    }
    read.grey.setZero(read.heights.rows(), read.heights.cols());
    if (largest > smallest) {
        for (Eigen::Index r = 0; r < read.heights.rows(); ++r)
            for (Eigen::Index c = 0; c < read.heights.cols(); ++c) {
                const double h = read.heights(r, c);
                if (h != minusInfinity)
                    read.grey(r, c) = std::uint8_t(std::min(255.0, std::trunc((h - smallest) / (largest - smallest) * 256.0)));
            }
    }
    return true;
}

// The factor of a legacy unit code; 1.0 for a code that is not a linear unit.
double legacyUnitFactor(int code)
{
    const auto found = crs::units.find(code);
    if (found == crs::units.end() || found->second.kind() != crs::Unit::Linear)
        return 1.0;
    return found->second.factor();
}

} // namespace

void installTiffTagExtender()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    previousExtender = TIFFSetTagExtender(extendTiffTags);
}

LoadSaveResult TIFLoadSaveFormat<HolmvarenMesh>::save(LoadSaveOptions &options, const HolmvarenMesh &mesh) const
{
    const auto *dsm = dynamic_cast<const HolmvarenMeshCloud *>(&mesh);
    if (!dsm)
        return loadSaveError("save_mesh_error", Label, "write_error");
    const FileCoordinates coordinates(options);
    const CsHandler &handler = coordinates.handler();
    const double h = handler.horizontalUnit().factor;
    const double v = handler.verticalUnit().factor;
    const HolmvarenMeshCloud::HeightGrid &grid = dsm->heightGrid();
    // A grid without samples makes no readable raster: refuse it before any file is touched.
    if (grid.rows() == 0 || grid.cols() == 0)
        return loadSaveError("save_mesh_error", Label, "write_error");
    const auto rows = uint32_t(grid.rows());
    const auto columns = uint32_t(grid.cols());
    const double cell = double(dsm->gridCellSize());
    const Origin &origin = dsm->origin();
    const double top = origin.y + rows * cell;
    const double scale[3] = {cell / h, cell / h, 1.0};
    const double tie[6] = {0.0, 0.0, 0.0, handler.firstValue(origin.x, top), handler.secondValue(origin.x, top),
                           handler.thirdValue(origin.z)};

    // Written beside the target and renamed when complete.
    TemporaryTarget temporary(options.fileName);
    bool written = false;
    {
        TIFFWriteHandler handle(temporary.path(), true, "w");
        if (temporary.path().isEmpty() || !handle.isValid())
            return loadSaveError("save_mesh_error", Label, "file_error");
        TIFF *tif = handle.tiff();
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, columns);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, rows);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32);
        TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, 3, scale);
        TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, 6, tie);
        TIFFSetField(tif, TagGdalNoData, NoDataText);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 4 * columns));
        std::vector<float> line(std::max<std::size_t>(columns, std::size_t(TIFFScanlineSize(tif)) / sizeof(float)));
        written = true;
        for (uint32_t s = 0; s < rows && written; ++s) {
            const Eigen::Index r = Eigen::Index(rows - 1 - s);
            for (uint32_t c = 0; c < columns; ++c) {
                const double height = grid(r, Eigen::Index(c));
                line[c] = height == -std::numeric_limits<double>::infinity() ? -2.0e38f
                                                                             : float((height + origin.z) / v);
            }
            written = TIFFWriteScanline(tif, line.data(), s, 0) >= 0;
        }
        written = writeProjectedGeoKeys(tif, handle.gtif(), h) && written;
    }
    if (!written || !temporary.commit(options.fileName))
        return loadSaveError("save_mesh_error", Label, "write_error");
    return LoadSaveResult{};
}

LoadSaveResult TIFLoadSaveFormat<HolmvarenMesh>::load(LoadSaveOptions &options,
                                                      std::shared_ptr<HolmvarenMesh> &mesh) const
{
    const LocaleGuard locale(LC_ALL, "C");
    auto dsm = std::make_shared<HolmvarenMeshCloud>();
    TIFFReadHandler handle(options.fileName, true, "r");
    if (!handle.isValid())
        return loadSaveError("load_mesh_error", Label, "file_error");
    TIFF *tif = handle.tiff();
    const auto parseError = [&] {
        mesh = std::make_shared<HolmvarenMeshCloud>();
        return loadSaveError("load_mesh_error", Label, "parse_error");
    };

    uint32_t columns = 0, rows = 0;
    uint16_t bits = 0, samples = 1, format = SAMPLEFORMAT_UINT;
    uint16_t tieCount = 0, scaleCount = 0;
    double *tie = nullptr;
    double *scale = nullptr;
    char *noData = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &columns) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &rows) ||
        !TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits))
        return parseError();
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tif, TIFFTAG_SAMPLEFORMAT, &format);
    if (samples != 1 || (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_INT && format != SAMPLEFORMAT_IEEEFP))
        return parseError();
    if (!TIFFGetField(tif, TIFFTAG_GEOTIEPOINTS, &tieCount, &tie) || !tie || tieCount < 6 ||
        !TIFFGetField(tif, TIFFTAG_GEOPIXELSCALE, &scaleCount, &scale) || !scale || scaleCount < 3)
        return parseError();
    // Without GDAL_NODATA every sample is a height.
    if (!TIFFGetField(tif, TagGdalNoData, &noData))
        noData = nullptr;
    // The sample width must be the type's.
    const bool fits = (format == SAMPLEFORMAT_IEEEFP && bits == 32) || (format == SAMPLEFORMAT_INT && bits == 32) ||
                      (format == SAMPLEFORMAT_UINT && (bits == 32 || bits == 16 || bits == 8));
    if (!fits || columns == 0 || rows == 0 || !(scale[0] > 0.0) || !std::isfinite(scale[0]))
        return parseError();

    const double zScale = scale[2] != 0.0 ? scale[2] : 1.0;
    GTIF *gtif = handle.gtif();
    double unitSize = 0.0;
    unsigned short unitCode = 0;
    std::unique_ptr<CsHandler> fileHandler;
    if (GTIFKeyGet(gtif, ProjLinearUnitSizeGeoKey, &unitSize, 0, 1) == 1)
        fileHandler = std::make_unique<CsHandler>(QStringLiteral("unit"), unitSize);
    else if (GTIFKeyGet(gtif, ProjLinearUnitsGeoKey, &unitCode, 0, 1) == 1)
        fileHandler = std::make_unique<CsHandler>(QStringLiteral("unit"), legacyUnitFactor(unitCode));
    const FileCoordinates coordinates(options);
    const CsHandler &handler = fileHandler ? *fileHandler : coordinates.handler();

    double x = 0.0, y = 0.0, z = 0.0;
    handler.setFirstValue(x, y, tie[3]);
    handler.setSecondValue(x, y, tie[4]);
    handler.setThirdValue(z, tie[5]);
    const float cell = float(scale[0] * handler.horizontalUnit().factor);
    dsm->setGridCellSize(cell);
    dsm->setOrigin(Origin{x, y - double(rows) * double(cell), z});

    HolmvarenMeshCloud::HeightGrid &heights = dsm->heightGrid();
    heights.resize(Eigen::Index(rows), Eigen::Index(columns));
    Eigen::Matrix<std::uint8_t, Eigen::Dynamic, Eigen::Dynamic> grey;
    const ElevationRead read{heights, grey, tif, columns, rows, noData, zScale, z,
                             handler.verticalUnit().factor};
    bool ok = false;
    if (format == SAMPLEFORMAT_IEEEFP)
        ok = readElevationRows<float>(read);
    else if (format == SAMPLEFORMAT_INT)
        ok = readElevationRows<std::int32_t>(read);
    else if (bits == 32)
        ok = readElevationRows<std::uint32_t>(read);
    else if (bits == 16)
        ok = readElevationRows<std::uint16_t>(read);
    else
        ok = readElevationRows<std::uint8_t>(read);
    if (!ok)
        return parseError();

    std::vector<PointXYZRGBL> &vertices = *dsm->points();
    vertices.resize(std::size_t(rows) * columns);
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t c = 0; c < columns; ++c) {
            PointXYZRGBL &p = vertices[std::size_t(r) * columns + c];
            p.x = float(c) * cell;
            p.y = float(r) * cell;
            p.z = float(heights(Eigen::Index(r), Eigen::Index(c)));
            const std::uint8_t g = grey(Eigen::Index(r), Eigen::Index(c));
            p.red = p.green = p.blue = g;
        }
    }
    Eigen::ArrayXXi table;
    makeIdentityIndexTable(table, heights.array());
    dsm->buildSurfaceFromHeights(table);
    mesh = dsm;
    return LoadSaveResult{};
}
