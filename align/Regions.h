#pragma once

#include "camera/Bundle.h"
#include "camera/mvg/sfm/Regions_Provider.h"

#include <QDir>

#include <set>

// The stored SIFT regions of a set of views, read from their feature files
// (FeatureFileNames.h). Filled once by loadViews, then shared read-only.
class Regions : public mvg::sfm::Regions_Provider
{
public:
    // bundle is not owned and must outlive the provider; regionType names the
    // regions type (an empty clone is kept).
    Regions(const Bundle *bundle, const mvg::features::Regions &regionType, const QDir &featuresDir);

    // Loads the views in ascending id; a view whose files are missing, damaged
    // or of unequal counts gets no entry. Throws std::out_of_range ("map::at")
    // for a view absent from the bundle.
    void loadViews(const std::set<unsigned long> &viewIds);

private:
    const Bundle *mBundle;
    QDir mFeaturesDir;
};
