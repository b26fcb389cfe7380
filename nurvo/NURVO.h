#pragma once

#include "nurvo/Image.h"
#include "nurvo/NURVOOptions.h"
#include "nurvo/PatchMatchModel.h"

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

class AbstractProgress;
class RefView;
class SrcView;

// The CPU PatchMatch solver of one reference view: computes the reference
// view's depth and normal maps in place with OpenMP parallel loops. The result
// depends only on the inputs and options, not on the number of threads.
class NURVO
{
public:
    using Options = NURVOOptions;

    // A sweep direction over an image of the reference size.
    class Direction
    {
    public:
        Direction(std::int32_t height, std::int32_t width) : height(height), width(width) {}
        virtual ~Direction() = default;
        virtual std::int32_t lineCount() const = 0;
        virtual std::int32_t lineLength() const = 0;
        virtual void pixelAt(std::int32_t line, std::int32_t position, std::int32_t &row,
                             std::int32_t &column) const = 0;

    protected:
        std::int32_t height;
        std::int32_t width;
    };
    // Lines are the columns, positions the rows.
    class ColumnDirection : public Direction
    {
    public:
        using Direction::Direction;
        std::int32_t lineCount() const override { return width; }
        std::int32_t lineLength() const override { return height; }
    };
    // Lines are the rows, positions the columns.
    class RowDirection : public Direction
    {
    public:
        using Direction::Direction;
        std::int32_t lineCount() const override { return height; }
        std::int32_t lineLength() const override { return width; }
    };
    // Down each column.
    class DirectionTB : public ColumnDirection
    {
    public:
        using ColumnDirection::ColumnDirection;
        void pixelAt(std::int32_t line, std::int32_t position, std::int32_t &row, std::int32_t &column) const override
        {
            row = position;
            column = line;
        }
    };
    // Up each column.
    class DirectionBT : public ColumnDirection
    {
    public:
        using ColumnDirection::ColumnDirection;
        void pixelAt(std::int32_t line, std::int32_t position, std::int32_t &row, std::int32_t &column) const override
        {
            row = height - 1 - position;
            column = line;
        }
    };
    // Left to right along each row.
    class DirectionLR : public RowDirection
    {
    public:
        using RowDirection::RowDirection;
        void pixelAt(std::int32_t line, std::int32_t position, std::int32_t &row, std::int32_t &column) const override
        {
            row = line;
            column = position;
        }
    };
    // Right to left along each row.
    class DirectionRL : public RowDirection
    {
    public:
        using RowDirection::RowDirection;
        void pixelAt(std::int32_t line, std::int32_t position, std::int32_t &row, std::int32_t &column) const override
        {
            row = line;
            column = width - 1 - position;
        }
    };

    // Clears the reference maps and draws the initial hypotheses. The caller
    // gives at least one source view, each with its grey image loaded, in the
    // reference camera frame. progress (may be null, not owned) is polled once
    // per sweep line. Throws std::invalid_argument for bad options.
    NURVO(std::shared_ptr<RefView> refView, std::vector<std::shared_ptr<SrcView>> srcViews, const Options &options,
          AbstractProgress *progress = nullptr);
    ~NURVO();
    NURVO(const NURVO &) = delete;
    NURVO &operator=(const NURVO &) = delete;

    // Runs the sweeps and the filter; returns true. A stop seen by the progress
    // object skips the remaining lines of the sweep and is thrown after it.
    bool run();

    // Returns how many pixel updates each candidate index won over the run.
    const std::map<int, int> &hypothesisWins() const { return mHypothesisWins; }

private:
    struct PhotometricConsistency
    {
        int windowRadius = 0;
        Image<float> mean;
        Image<float> meanSquares;
    };
    struct LineScratch;

    void initializeRefView();
    void computeInitialColorSimilarities();
    void sweep(const Direction &direction, float perturbation, float transition);
    void sweepLine(const Direction &direction, int line, std::uint32_t seed, float perturbation, float transition,
                   LineScratch &scratch);
    void filter();
    void printDepthRange() const;
    void checkCancel();
    bool cancelled() const;

    Options mOptions;
    nurvo::ModelConstants mConstants;
    std::shared_ptr<RefView> mRef;
    std::vector<std::shared_ptr<SrcView>> mSources;
    AbstractProgress *mProgress;
    std::vector<Image<float>> mSimilarity;
    std::vector<Image<float>> mBackward;
    std::vector<Image<float>> mSelection;
    std::vector<Image<float>> mPreviousSelection;
    PhotometricConsistency mPhotometric;
    std::mt19937 mGenerator;
    std::map<int, int> mHypothesisWins;
};
