#include "align/extraction/SmartScores.h"

#include <Eigen/Geometry>

#include "camera/mvg/features/Regions.h"
#include "camera/mvg/matching/CascadeHasher.h"
#include "camera/mvg/robust/ACKernelAdaptor.h"
#include "camera/mvg/robust/ACRANSAC.h"

#include <Eigen/LU>

#include <cmath>
#include <typeinfo>

namespace ImageExtraction::SmartAlgorithm {

const std::map<QString, QVariant> defaultParameters = {
    {QStringLiteral("drop_threshold"), 0.2},
    {QStringLiteral("wanted_overlap"), 0.8},
    {QStringLiteral("overlap_score_weight"), 0.8},
    {QStringLiteral("matching_score_weight"), 0.0},
    {QStringLiteral("blur_score_weight"), 0.05},
};

double parameterAsDouble(const std::map<QString, QVariant> &parameters, const QString &key)
{
    QVariant value = parameters.at(key);
    if (value.userType() == QMetaType::Double)
        return value.toDouble();
    return value.convert(QMetaType::Double) ? value.toDouble() : 0.0;
}

namespace Utils {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

bool hasFeatures(const std::shared_ptr<mvg::features::Regions> &regions)
{
    return regions && regions->RegionCount() > 0;
}

mvg::matching::DescriptorBlock descriptors(const mvg::features::Regions &regions)
{
    return {static_cast<const unsigned char *>(regions.DescriptorRawData()), regions.RegionCount(),
            regions.DescriptorLength()};
}

double polygonArea(const QPolygonF &polygon)
{
    double sum = 0.0;
    for (int i = 0; i < polygon.size(); ++i) {
        const QPointF &previous = polygon[(i + polygon.size() - 1) % polygon.size()];
        const QPointF &current = polygon[i];
        sum += previous.x() * current.y() - current.x() * previous.y();
    }
    return std::abs(0.5 * sum);
}

} // namespace

void ImgOverlapInterface::setInputs(const std::shared_ptr<mvg::features::Regions> &referenceRegions_,
                                    const std::shared_ptr<mvg::features::Regions> &regions_, QSize imageSize_,
                                    double distanceRatio_)
{
    referenceRegions = referenceRegions_;
    regions = regions_;
    imageSize = imageSize_;
    distanceRatio = distanceRatio_;
    matching = infinity;
    overlap = infinity;
    matches.clear();
}

void ImgOverlapInterface::match()
{
    if (!hasFeatures(referenceRegions) || !hasFeatures(regions) || !referenceRegions->IsScalar() ||
        referenceRegions->DescriptorLength() != regions->DescriptorLength())
        return;
    const mvg::matching::DescriptorBlock database = descriptors(*referenceRegions);
    const mvg::matching::DescriptorBlock queries = descriptors(*regions);
    mvg::matching::CascadeHasher hasher;
    if (!hasher.Init(database.cols))
        return;
    const Eigen::VectorXf zeroMean = mvg::matching::CascadeHasher::GetZeroMeanDescriptor(database);
    const auto databaseHashed = hasher.CreateHashedDescriptions(database, zeroMean);
    const auto queryHashed = hasher.CreateHashedDescriptions(queries, zeroMean);
    mvg::matching::IndMatches neighbours;
    std::vector<float> distances;
    hasher.Match_HashedDescriptions(queryHashed, queries, databaseHashed, database, &neighbours, &distances, 2);
    // Squared distances: the nearest passes when d1 < r^2 d2.
    const float ratio = static_cast<float>(distanceRatio);
    for (std::size_t k = 0; k + 1 < neighbours.size(); k += 2) {
        if (distances[k] < ratio * ratio * distances[k + 1])
            matches.emplace_back(neighbours[k].j_, neighbours[k].i_);
    }
    if (!matches.empty())
        matching = double(matches.size()) / double(referenceRegions->RegionCount());
}

namespace {

// The part of polygon inside the axis-aligned rectangle [x0, x1] x [y0, y1]
// (Sutherland-Hodgman). Qt's general clipper loses polygons whose edges
// nearly coincide with the rectangle's, the usual case for video frames.
QPolygonF clipToRectangle(const QPolygonF &polygon, double x0, double y0, double x1, double y1)
{
    QPolygonF result = polygon;
    for (int edge = 0; edge < 4 && !result.isEmpty(); ++edge) {
        auto inside = [&](const QPointF &p) {
            switch (edge) {
            case 0: return p.x() >= x0;
            case 1: return p.x() <= x1;
            case 2: return p.y() >= y0;
            default: return p.y() <= y1;
            }
        };
        auto crossing = [&](const QPointF &a, const QPointF &b) {
            const double t = edge == 0   ? (x0 - a.x()) / (b.x() - a.x())
                             : edge == 1 ? (x1 - a.x()) / (b.x() - a.x())
                             : edge == 2 ? (y0 - a.y()) / (b.y() - a.y())
                                         : (y1 - a.y()) / (b.y() - a.y());
            return a + t * (b - a);
        };
        const QPolygonF input = result;
        result.clear();
        for (int i = 0; i < input.size(); ++i) {
            const QPointF &current = input[i];
            const QPointF &previous = input[(i + input.size() - 1) % input.size()];
            if (inside(current)) {
                if (!inside(previous))
                    result << crossing(previous, current);
                result << current;
            } else if (inside(previous)) {
                result << crossing(previous, current);
            }
        }
    }
    return result;
}

} // namespace

double coveredFraction(const Eigen::Matrix3d &H, QSize size)
{
    const double w = size.width(), h = size.height();
    const QPolygonF rectangle({QPointF(-0.5, -0.5), QPointF(w - 0.5, -0.5), QPointF(w - 0.5, h - 0.5),
                               QPointF(-0.5, h - 0.5)});
    QPolygonF mapped;
    for (const QPointF &corner : rectangle) {
        const Eigen::Vector3d p = H * Eigen::Vector3d(corner.x(), corner.y(), 1.0);
        if (!(std::abs(p.z()) > 0.0) || !p.allFinite())
            return infinity;
        mapped << QPointF(p.x() / p.z(), p.y() / p.z());
    }
    const QPolygonF covered = clipToRectangle(mapped, -0.5, -0.5, w - 0.5, h - 0.5);
    const double fraction = polygonArea(covered) / polygonArea(rectangle);
    return std::isfinite(fraction) ? fraction : infinity;
}

double homographyOverlap(const Eigen::Matrix3d &H, QSize size)
{
    if (!H.allFinite())
        return infinity;
    Eigen::Matrix3d inverse;
    bool invertible = false;
    H.computeInverseWithCheck(inverse, invertible, 0.0);
    if (!invertible || !inverse.allFinite())
        return infinity;
    const double r1 = coveredFraction(H, size);
    const double r2 = coveredFraction(inverse, size);
    if (!std::isfinite(r1) || !std::isfinite(r2))
        return infinity;
    return r1 > r2 ? r2 : r1;
}

void ImgOverlapHomography::computeOverlap()
{
    if (matches.empty() || !hasFeatures(referenceRegions) || !hasFeatures(regions))
        return;
    mvg::robust::Mat2X x1(2, matches.size()), x2(2, matches.size());
    for (std::size_t k = 0; k < matches.size(); ++k) {
        x1.col(Eigen::Index(k)) = referenceRegions->GetRegionPosition(matches[k].i_).cast<float>().cast<double>();
        x2.col(Eigen::Index(k)) = regions->GetRegionPosition(matches[k].j_).cast<float>().cast<double>();
    }
    const mvg::robust::ACKernelAdaptorHomography kernel(x1, x2, imageSize.width(), imageSize.height());
    std::vector<std::uint32_t> inliers;
    Eigen::Matrix3d H = Eigen::Matrix3d::Identity();
    mvg::robust::ACRANSAC(kernel, inliers, 1024, &H, infinity);
    if (inliers.size() <= 10)
        return;
    overlap = homographyOverlap(H, imageSize);
}

void ImgOverlap::computeOverlap()
{
    if (matches.empty())
        return;
    double sum = 0.0;
    for (const auto &m : matches)
        sum += (referenceRegions->GetRegionPosition(m.i_) - regions->GetRegionPosition(m.j_)).norm();
    overlap = 1.0 - (sum / double(matches.size())) / std::max(imageSize.width(), imageSize.height());
}

ImgOverlapScore::ImgOverlapScore(double overlap, double wantedOverlap) : mWanted(wantedOverlap)
{
    setInput(overlap);
    update();
}

std::size_t ImgOverlapScore::typeHash() const
{
    return typeid(ImgOverlapScore).hash_code();
}

void ImgOverlapScore::update()
{
    const double d = mMaximum - mWanted;
    mNormaliser = 0.5 * mMaximum > d ? 1.0 - d : d;
}

double ImgOverlapScore::score() const
{
    return 1.0 - std::abs(mInput - mWanted) / mNormaliser;
}

std::size_t ImgMatchingScore::typeHash() const
{
    return typeid(ImgMatchingScore).hash_code();
}

std::size_t ImgBlurScore::typeHash() const
{
    return typeid(ImgBlurScore).hash_code();
}

double ImgBlurScore::score() const
{
    return (mLogHigh - std::log2(mLow + (mHigh - mLow) * mInput)) / (mLogHigh - mLogLow);
}

ImgWeightedScore::ImgWeightedScore(const std::map<QString, QVariant> &parameters)
{
    const std::pair<const char *, std::size_t> keys[] = {
        {"overlap_score_weight", typeid(ImgOverlapScore).hash_code()},
        {"matching_score_weight", typeid(ImgMatchingScore).hash_code()},
        {"blur_score_weight", typeid(ImgBlurScore).hash_code()},
    };
    double sum = 0.0;
    for (const auto &[key, hash] : keys) {
        const double weight = parameterAsDouble(parameters, QString::fromLatin1(key));
        mBaseWeights[hash] = weight;
        sum += weight;
    }
    const double divisor = static_cast<float>(sum);
    const bool usable = std::isfinite(divisor) && divisor != 0.0;
    for (auto &entry : mBaseWeights)
        entry.second = usable ? entry.second / divisor : 1.0 / double(mBaseWeights.size());
}

void ImgWeightedScore::addScore(const std::shared_ptr<ImgScoreInterface> &score)
{
    mScores[score->typeHash()] = score;
    mWeights.clear();
    for (const auto &entry : mScores) {
        const auto base = mBaseWeights.find(entry.first);
        mWeights[entry.first] = base == mBaseWeights.end() ? 0.0 : base->second;
    }
}

double ImgWeightedScore::combinedScore() const
{
    if (mScores.empty())
        return 1.0;
    double combined = 0.0;
    for (const auto &entry : mScores)
        combined += entry.second->score() * mWeights.at(entry.first);
    return combined;
}

} // namespace Utils
} // namespace ImageExtraction::SmartAlgorithm
