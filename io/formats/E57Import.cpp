#include "io/formats/E57LoadSaveFormat.h"

#include "core/TimeStamp.h"
#include "io/e57/CompressedVector.h"
#include "io/e57/ImageFile.h"
#include "io/e57/PagedFile.h"
#include "io/formats/E57Shared.h"
#include "io/formats/FileCoordinates.h"
#include "io/formats/FormatProgress.h"
#include "io/formats/LoadSaveMessages.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenTrajectory.h"

#include <QFile>

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

constexpr size_t kBlock = 1000;

// One field read into a double buffer (scaled, converted), or absent.
struct FieldBuffer
{
    std::vector<double> values;
    bool present = false;
};

std::optional<double> numberOf(const e57::StructureNode &s, const std::string &path)
{
    if (!s.isDefined(path))
        return std::nullopt;
    const e57::Node n = s.get(path);
    switch (n.type()) {
    case e57::TypeFloat: return e57::FloatNode(n).value();
    case e57::TypeInteger: return double(e57::IntegerNode(n).value());
    case e57::TypeScaledInteger: return e57::ScaledIntegerNode(n).scaledValue();
    default: return std::nullopt;
    }
}

// Bounds of a prototype field as declared (Integer, ScaledInteger, Float).
std::pair<double, double> fieldBounds(const e57::StructureNode &proto, const std::string &name)
{
    const e57::Node n = proto.get(name);
    switch (n.type()) {
    case e57::TypeInteger: return {double(e57::IntegerNode(n).minimum()), double(e57::IntegerNode(n).maximum())};
    case e57::TypeScaledInteger: {
        const e57::ScaledIntegerNode s(n);
        const double a = double(s.minimum()) * s.scale() + s.offset(), b = double(s.maximum()) * s.scale() + s.offset();
        return {std::min(a, b), std::max(a, b)};
    }
    default: return {0.0, 255.0};
    }
}

class ScanReader
{
public:
    ScanReader(e57::ImageFile &file, const E57LoadSaveFormat &format, const FileCoordinates &coordinates,
               FormatProgress &progress, HolmvarenPointCloud &cloud)
        : mFile(file), mFormat(format), mCoordinates(coordinates), mProgress(progress), mCloud(cloud)
    {
    }

    LoadSaveResult run(HolmvarenTrajectory &trajectory);

private:
    LoadSaveResult readScan(const e57::StructureNode &scan, int64_t index, double time);
    void finish(HolmvarenTrajectory &trajectory);

    e57::ImageFile &mFile;
    const E57LoadSaveFormat &mFormat;
    const FileCoordinates &mCoordinates;
    FormatProgress &mProgress;
    HolmvarenPointCloud &mCloud;
    OriginAnchor mAnchor;
    bool mRelativeTimes = false;
    std::vector<float> mIntensities;
    std::vector<std::uint8_t> mReturnIndex, mReturnCount;
    // (time, kept points) of each scan, expanded to per-point times at the end.
    std::vector<std::pair<double, std::size_t>> mScanTimes;
    std::size_t mNormalCount = 0;
    std::size_t mDropped = 0;
    std::vector<HolmvarenTrajectory::Point> mPositions;
    std::optional<std::pair<double, double>> mIntensityLimits;
    std::optional<std::pair<int64_t, int64_t>> mReturnBounds;
};

LoadSaveResult ScanReader::run(HolmvarenTrajectory &trajectory)
{
    const e57::StructureNode root = mFile.root();
    if (!root.isDefined("data3D"))
        return LoadSaveResult{LoadSaveErrorBit, {}};
    const e57::VectorNode scans(root.get("data3D"));
    const int64_t n = scans.childCount();
    // Without a creation time no time comes from the clock: scan k gets
    // k * 60 s of a relative time line.
    std::optional<double> base;
    if (root.isDefined("creationDateTime/dateTimeValue"))
        base = numberOf(root, "creationDateTime/dateTimeValue");
    mRelativeTimes = !base;
    const double last = base ? TimeStamp{*base, TimeStamp::StandardGps}.convertTo(TimeStamp::AdjustedStandardGps)
                             : double(std::max<int64_t>(n - 1, 0)) * 60.0;
    for (int64_t k = 0; k < n; ++k) {
        const e57::StructureNode scan(scans.get(k));
        const LoadSaveResult result = readScan(scan, k, last - double(n - 1 - k) * 60.0);
        if (isLoadSaveError(result))
            return result;
    }
    finish(trajectory);
    return {};
}

LoadSaveResult ScanReader::readScan(const e57::StructureNode &scan, int64_t index, double time)
{
    if (scan.isDefined("intensityLimits")) {
        const auto lo = numberOf(scan, "intensityLimits/intensityMinimum");
        const auto hi = numberOf(scan, "intensityLimits/intensityMaximum");
        if (lo && hi)
            mIntensityLimits = std::make_pair(*lo, *hi);
    }
    if (scan.isDefined("indexBounds/returnMaximum") && scan.isDefined("indexBounds/returnMinimum"))
        mReturnBounds = std::make_pair(e57::IntegerNode(scan.get("indexBounds/returnMinimum")).value(),
                                       e57::IntegerNode(scan.get("indexBounds/returnMaximum")).value());
    const std::string scanName =
        scan.isDefined("name") && scan.get("name").type() == e57::TypeString ? e57::StringNode(scan.get("name")).value()
                                                                              : std::to_string(index);
    const std::optional<E57Pose> pose = readE57Pose(scan);
    if (!pose)
        return loadSaveFailure(loadSaveMessage(QStringLiteral("load_point_cloud_error"))
                                   .arg(QStringLiteral("E57"), QStringLiteral("invalid pose rotation of scan %1")
                                                                   .arg(QString::fromStdString(scanName))));
    if (pose->hasTranslation)
        mPositions.push_back({time, pose->t.x(), pose->t.y(), pose->t.z()});

    e57::CompressedVectorNode points(scan.get("points"));
    if (points.prototype().type() != e57::TypeStructure)
        return loadSaveError("load_point_cloud_error", QStringLiteral("E57"), "version_error");
    const e57::StructureNode proto(points.prototype());
    std::vector<e57::SourceDestBuffer> buffers;
    auto add = [&](FieldBuffer &f, const char *name) {
        if (!proto.isDefined(name))
            return false;
        f.values.assign(kBlock, 0.0);
        f.present = true;
        buffers.emplace_back(mFile, std::string("/") + name, f.values.data(), kBlock, true, true);
        return true;
    };
    auto addAll = [&](FieldBuffer *f, const char *const *names) {
        for (int i = 0; i < 3; ++i)
            if (!proto.isDefined(names[i]))
                return false;
        for (int i = 0; i < 3; ++i)
            add(f[i], names[i]);
        return true;
    };
    FieldBuffer cart[3], sph[3], colour[3], normal[3], intensity, retIndex, retCount, cartState, sphState,
        colourInvalid, intensityInvalid;
    static const char *const cartNames[] = {"cartesianX", "cartesianY", "cartesianZ"};
    static const char *const sphNames[] = {"sphericalRange", "sphericalAzimuth", "sphericalElevation"};
    static const char *const colourNames[] = {"colorRed", "colorGreen", "colorBlue"};
    static const char *const normalNames[] = {"nor:normalX", "nor:normalY", "nor:normalZ"};
    const bool hasCart = addAll(cart, cartNames) && (add(cartState, "cartesianInvalidState") || true);
    const bool hasSph = addAll(sph, sphNames) && (add(sphState, "sphericalInvalidState") || true);
    const bool hasColour =
        mFormat.colors && addAll(colour, colourNames) && (add(colourInvalid, "isColorInvalid") || true);
    std::string uri;
    const bool hasNormals = mFormat.normals && mFile.extensionsLookupPrefix("nor", uri) && addAll(normal, normalNames);
    const bool hasIntensity = add(intensity, "intensity") && (add(intensityInvalid, "isIntensityInvalid") || true);
    const bool hasReturns = proto.isDefined("returnIndex") && proto.isDefined("returnCount") &&
                            add(retIndex, "returnIndex") && add(retCount, "returnCount");
    if (buffers.empty())
        return {};

    // Colours are scaled from the scan's colour limits, else from the fields' bounds.
    double colourMin[3] = {0, 0, 0}, colourMax[3] = {255, 255, 255};
    if (hasColour) {
        static const char *const limitNames[3][2] = {{"colorLimits/colorRedMinimum", "colorLimits/colorRedMaximum"},
                                                     {"colorLimits/colorGreenMinimum", "colorLimits/colorGreenMaximum"},
                                                     {"colorLimits/colorBlueMinimum", "colorLimits/colorBlueMaximum"}};
        for (int c = 0; c < 3; ++c) {
            const auto lo = numberOf(scan, limitNames[c][0]), hi = numberOf(scan, limitNames[c][1]);
            if (lo && hi && *hi > *lo) {
                colourMin[c] = *lo;
                colourMax[c] = *hi;
            } else {
                std::tie(colourMin[c], colourMax[c]) = fieldBounds(proto, colourNames[c]);
            }
        }
    }

    double colourScale[3];
    for (int c = 0; c < 3; ++c)
        colourScale[c] = 255.0 / (colourMax[c] - colourMin[c]);
    std::vector<PointXYZRGBL> &out = *mCloud.points();
    const std::size_t before = out.size();
    if (hasIntensity)
        mIntensities.reserve(mIntensities.size() + std::size_t(points.childCount()));
    e57::CompressedVectorReader reader = points.reader(buffers);
    while (const unsigned count = reader.read()) {
        for (unsigned i = 0; i < count; ++i) {
            const bool cartValid = hasCart && (cartState.values.empty() || cartState.values[i] == 0);
            const bool sphValid = hasSph && (sphState.values.empty() || sphState.values[i] == 0);
            // A record valid in no representation is dropped, not placed at the scanner.
            if ((hasCart || hasSph) && !cartValid && !sphValid) {
                ++mDropped;
                continue;
            }
            Eigen::Vector3d p = Eigen::Vector3d::Zero();
            if (cartValid) {
                p = mCoordinates.fromFile(cart[0].values[i], cart[1].values[i], cart[2].values[i]);
            } else if (sphValid) {
                const double r = sph[0].values[i], a = sph[1].values[i], e = sph[2].values[i];
                p = mCoordinates.fromFile(r * std::cos(e) * std::cos(a), r * std::cos(e) * std::sin(a),
                                          r * std::sin(e));
            }
            const Eigen::Vector3d world = pose->rotation * p + pose->t;
            if (mAnchor.anchor(world))
                mCloud.setOrigin(mAnchor.origin());
            PointXYZRGBL point;
            mAnchor.place(world, point);
            if (hasColour && (colourInvalid.values.empty() || colourInvalid.values[i] == 0)) {
                std::uint8_t *channel[3] = {&point.red, &point.green, &point.blue};
                for (int c = 0; c < 3; ++c) {
                    const double v = (colour[c].values[i] - colourMin[c]) * colourScale[c] + 0.5;
                    *channel[c] = std::uint8_t(std::clamp(v, 0.0, 255.0));
                }
            } else {
                point.red = point.green = point.blue = 100;
            }
            if (hasNormals) {
                Eigen::Vector3d nrm = mCoordinates.fromFile(normal[0].values[i], normal[1].values[i],
                                                            normal[2].values[i]);
                nrm = pose->rotation * nrm;
                const Eigen::Vector3f unit = renormalisedNormal(nrm);
                point.normalX = unit.x();
                point.normalY = unit.y();
                point.normalZ = unit.z();
                ++mNormalCount;
            }
            if (hasIntensity && (intensityInvalid.values.empty() || intensityInvalid.values[i] == 0))
                mIntensities.push_back(float(intensity.values[i]));
            if (hasReturns) {
                mReturnIndex.push_back(std::uint8_t(std::clamp(retIndex.values[i], 0.0, 255.0)));
                mReturnCount.push_back(std::uint8_t(std::clamp(retCount.values[i], 0.0, 255.0)));
            }
            out.push_back(point);
        }
        mProgress.units(count);
    }
    reader.close();
    mScanTimes.emplace_back(time, out.size() - before);
    return {};
}

void ScanReader::finish(HolmvarenTrajectory &trajectory)
{
    const std::size_t size = mCloud.points()->size();
    if (!mIntensities.empty() && mIntensities.size() == size) {
        const auto [lo, hi] = std::minmax_element(mIntensities.begin(), mIntensities.end());
        std::pair<double, double> limits = mIntensityLimits.value_or(
            *hi > 1.0f ? std::make_pair(double(*lo), double(*hi)) : std::make_pair(0.0, 1.0));
        auto &target = mCloud.intensities();
        target.reserve(size);
        const double range = limits.second - limits.first;
        for (const float f : mIntensities) {
            const double v = range > 0 ? (double(f) - limits.first) / range * 65535.0 : 0.0;
            target.push_back(std::uint16_t(std::clamp(v, 0.0, 65535.0)));
        }
    }
    if (!mReturnIndex.empty() && mReturnIndex.size() == size) {
        const auto [lo, hi] = std::minmax_element(mReturnIndex.begin(), mReturnIndex.end());
        const auto bounds = mReturnBounds.value_or(std::make_pair(int64_t(*lo), int64_t(*hi)));
        if (bounds.first < bounds.second) {
            auto &target = mCloud.returns();
            target.reserve(size);
            for (std::size_t i = 0; i < size; ++i)
                target.push_back(std::uint8_t(mReturnIndex[i] * 16 + (mReturnCount[i] & 15)));
        }
    }
    if (mNormalCount != 0 && mNormalCount == size)
        mCloud.setHasNormals(true);
    using Generation = E57LoadSaveFormat::TrajectoryGeneration;
    const Generation g = mFormat.trajectoryGeneration;
    if (g == Generation::Yes || (g == Generation::Auto && mPositions.size() > 1)) {
        if (mRelativeTimes)
            trajectory.setTimeIsRelativeValue(true);
        trajectory.addPoints(mPositions);
    }
    if (!trajectory.points().empty()) {
        auto &times = mCloud.gpsTimes();
        times.clear();
        times.reserve(size);
        for (const auto &[time, count] : mScanTimes)
            times.insert(times.end(), count, time);
        mCloud.setGpsTimeRelative(mRelativeTimes);
    }
}

} // namespace

LoadSaveResult readE57Scans(const E57LoadSaveFormat &format, LoadSaveOptions &options, e57::ImageFile &file,
                            HolmvarenPointCloud &cloud, HolmvarenTrajectory &trajectory)
{
    const FileCoordinates coordinates(options);
    const std::size_t total = e57TotalRecords(file);
    FormatProgress progress(options, total);
    // A claimed count never reserves more than the file could hold.
    cloud.points()->reserve(std::min<std::size_t>(total, std::size_t(file.impl()->file->logicalLength())));
    ScanReader reader(file, format, coordinates, progress, cloud);
    return reader.run(trajectory);
}
