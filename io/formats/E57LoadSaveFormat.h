#pragma once

#include "model/LoadSaveFormat.h"
#include "model/PointCloudWithImagesFormat.h"

#include <QMetaType>

#include <cstdint>
#include <memory>

class HolmvarenPointCloud;

// ASTM E57 files: one scan written from a cloud; every scan of a file read,
// placed by its pose and merged into one cloud, the scan positions as an
// optional trajectory.
class E57LoadSaveFormat : public LoadSaveFormat<HolmvarenPointCloud>, public PointCloudWithImagesFormat
{
public:
    enum class TrajectoryGeneration : std::uint8_t { Yes = 0, No = 1, Auto = 2 };

    bool colors = true;
    bool normals = true;
    bool externalImages = true;
    TrajectoryGeneration trajectoryGeneration = TrajectoryGeneration::Auto;

    LoadSaveResult save(LoadSaveOptions &options, const HolmvarenPointCloud &cloud) const override;
    LoadSaveResult load(LoadSaveOptions &options, std::shared_ptr<HolmvarenPointCloud> &cloud) const override;
    // Points into cloud and trajectory; the views of the file's images into
    // group when externalImages is on.
    LoadSaveResult loadWithImages(LoadSaveOptions &options, std::shared_ptr<HolmvarenPointCloud> &cloud,
                                  std::shared_ptr<HolmvarenExternalViewGroup> &group,
                                  std::shared_ptr<HolmvarenTrajectory> &trajectory) const override;
    // Only the views of the file's images, into group.
    LoadSaveResult loadExternalImages(LoadSaveOptions &options, std::shared_ptr<HolmvarenExternalViewGroup> &group) const;
};

Q_DECLARE_METATYPE(E57LoadSaveFormat::TrajectoryGeneration)
