#pragma once

#include "camera/mvg/matching/IndMatch.h"

#include <QPolygonF>
#include <QSize>
#include <QString>
#include <QVariant>

#include <Eigen/Core>

#include <cstddef>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace mvg::features {
class Regions;
}

namespace ImageExtraction::SmartAlgorithm {

// "drop_threshold" 0.2, "wanted_overlap" 0.8, "overlap_score_weight" 0.8,
// "matching_score_weight" 0.0, "blur_score_weight" 0.05.
extern const std::map<QString, QVariant> defaultParameters;

// A parameter as a double: a double as is, another value converted, 0.0 when
// it does not convert. Throws std::out_of_range for a missing key.
double parameterAsDouble(const std::map<QString, QVariant> &parameters, const QString &key);

namespace Utils {

// Matches a frame's features against the reference frame's and estimates
// the matched fraction and the overlap; +infinity while undetermined.
class ImgOverlapInterface
{
public:
    virtual ~ImgOverlapInterface() = default;
    // Stores the inputs and resets the results.
    virtual void setInputs(const std::shared_ptr<mvg::features::Regions> &referenceRegions,
                           const std::shared_ptr<mvg::features::Regions> &regions, QSize imageSize,
                           double distanceRatio);
    // Cascade-hashing nearest neighbours of every frame feature among the
    // reference features with the distance-ratio test; matching = matches /
    // reference features.
    virtual void match();
    virtual void computeOverlap() = 0;

    double distanceRatio = 0.0;
    std::shared_ptr<mvg::features::Regions> referenceRegions;
    std::shared_ptr<mvg::features::Regions> regions;
    std::vector<mvg::matching::IndMatch> matches; // (reference feature, frame feature)
    QSize imageSize;
    double matching = 0.0;
    double overlap = 0.0;
};

// Overlap from an AC-RANSAC homography: the smaller of the fractions of the
// frame rectangle covered by the mapped rectangle, one way and the other.
class ImgOverlapHomography : public ImgOverlapInterface
{
public:
    void computeOverlap() override;
};

// Overlap from the mean displacement of the matched features.
class ImgOverlap : public ImgOverlapInterface
{
public:
    void computeOverlap() override;
};

// The fraction of the w x h pixel rectangle covered by its image under H;
// +infinity when H maps a corner to infinity or gives no finite area.
double coveredFraction(const Eigen::Matrix3d &H, QSize size);
// The overlap of two frames related by H (reference to frame): the smaller
// covered fraction of H and its inverse; +infinity when H cannot be inverted.
double homographyOverlap(const Eigen::Matrix3d &H, QSize size);

// One measurement mapped to a score in which 1 is best.
class ImgScoreInterface
{
public:
    virtual ~ImgScoreInterface() = default;
    virtual std::size_t typeHash() const = 0;
    virtual double score() const = 0;
    virtual void setInput(double input) = 0;
};

// 1 at the wanted overlap, falling linearly to 0 at the far end of [0, 1].
class ImgOverlapScore : public ImgScoreInterface
{
public:
    ImgOverlapScore(double overlap, double wantedOverlap);
    std::size_t typeHash() const override;
    double score() const override;
    void setInput(double input) override { mInput = input; }
    void update();

private:
    double mNormaliser = 1.0;
    double mInput = 0.0;
    double mMaximum = 1.0;
    double mWanted = 0.0;
};

// The matched fraction itself.
class ImgMatchingScore : public ImgScoreInterface
{
public:
    explicit ImgMatchingScore(double matching) { setInput(matching); }
    std::size_t typeHash() const override;
    double score() const override { return mInput; }
    void setInput(double input) override { mInput = input; }

private:
    double mInput = 0.0;
};

// 1 - log2(1 + blurriness): 1 sharp, 0 fully blurred.
class ImgBlurScore : public ImgScoreInterface
{
public:
    explicit ImgBlurScore(double blurriness) { setInput(blurriness); }
    std::size_t typeHash() const override;
    double score() const override;
    void setInput(double input) override { mInput = input; }

private:
    double mInput = 0.0;
    double mLow = 2.0;
    double mHigh = 4.0;
    double mLogLow = 1.0;
    double mLogHigh = 2.0;
};

// The weighted sum of the scores added, with the weights of the parameters
// normalised to sum 1. Zero or non-finite weights fall back to equal weights.
class ImgWeightedScore
{
public:
    explicit ImgWeightedScore(const std::map<QString, QVariant> &parameters);
    void addScore(const std::shared_ptr<ImgScoreInterface> &score);
    // 1.0 when nothing was added.
    double combinedScore() const;

private:
    std::unordered_map<std::size_t, std::shared_ptr<ImgScoreInterface>> mScores;
    std::unordered_map<std::size_t, double> mBaseWeights;
    std::unordered_map<std::size_t, double> mWeights;
};

} // namespace Utils
} // namespace ImageExtraction::SmartAlgorithm
