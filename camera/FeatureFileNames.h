#pragma once

#include "camera/Bundle.h"
#include "camera/mvg/features/ScalarRegions.h"

#include <QDir>
#include <QString>

#include <cstdint>
#include <memory>
#include <unordered_set>

// The feature file pair of a view in a features folder.
struct FeatureFilePaths
{
    QString features;    // "<stem>.feat"
    QString descriptors; // "<stem>.desc"
};

// Returns the stem of a view's feature files: the complete base name of its
// image (the file name without its last suffix), or "<base>_<view id>" when
// another view of the bundle has the same complete base name (a.jpg and
// a.png, or one name in two folders), so that no two views share files.
// Throws std::out_of_range ("map::at") for a view absent from the bundle.
QString featureFileStem(const Bundle &bundle, Bundle::Id viewId);

// Returns the paths of a view's feature files in folder (QDir::filePath, so a
// relative folder stays relative). Every reader and writer names them here.
FeatureFilePaths featureFilePaths(const Bundle &bundle, const QDir &folder, Bundle::Id viewId);

// Counts of region loads; updated by one thread at a time.
struct RegionsLoadStatistics
{
    std::uint64_t attempts = 0;
    std::uint64_t loaded = 0;
    std::unordered_set<std::uint64_t> loadedViews;
};

// What the region loader reads from: the bundle's views and the features folder.
struct RegionsLoadContext
{
    const Bundle *bundle = nullptr;
    QDir featuresFolder;
    RegionsLoadStatistics *statistics = nullptr; // may be null
};

// Reads a view's feature files into new SIFT regions; null when either file is
// missing or damaged (size not matching its count) or the counts differ.
// Throws std::out_of_range ("map::at") for a view absent from the bundle.
std::unique_ptr<mvg::features::SIFT_Regions> loadViewRegions(const RegionsLoadContext &context, Bundle::Id viewId);
