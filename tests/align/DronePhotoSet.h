#pragma once

#include <QDir>
#include <QString>

#include <memory>

class HolmvarenImageSet;

namespace pairtest {

// Builds an image set over copies of the drone photos of photoFolder, scaled
// to a quarter of their size and written into imageFolder, with pose priors
// from the photos' tags: GPS position in a local east-north frame around the
// first photo, relative altitude as height and as height above ground, gimbal
// angles; one pinhole prior camera from the 35 mm equivalent focal length.
// Returns null, with the reason in error, when a photo lacks those tags or
// cannot be read or written.
std::shared_ptr<HolmvarenImageSet> dronePhotoSet(const QString &photoFolder, const QDir &imageFolder,
                                                 QString *error);

} // namespace pairtest
