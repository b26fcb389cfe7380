#pragma once

#include "model/HolmvarenCloud.h"
#include "model/LoadSaveFormat.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <QColor>
#include <QMap>
#include <QString>

class CsHandler;
class HolmvarenExternalViewGroup;
class HolmvarenTrajectory;

namespace Approximator {
class Proxy;
}

// A cloud with optional per-point intensities, GPS times and returns and a map
// of point classes. An attribute vector is in use exactly when it holds one
// entry per stored point; every operation that moves, drops or adds stored
// points keeps the vectors in use in step.
class HolmvarenPointCloud : public HolmvarenCloud
{
    Q_OBJECT

public:
    using Ptr = std::shared_ptr<HolmvarenPointCloud>;
    // Class code of a point (bits 13-20 of its label).
    using Code = quint8;

    struct PointClass
    {
        bool visible = true;
        QString name;

        friend bool operator==(const PointClass &a, const PointClass &b)
        {
            return a.visible == b.visible && a.name == b.name;
        }
        friend bool operator!=(const PointClass &a, const PointClass &b) { return !(a == b); }
    };
    using PointClasses = std::map<Code, PointClass>;

    // Codes handed out by addNewPointClass start here.
    static constexpr int FirstUserCode = 64;

    HolmvarenPointCloud();
    ~HolmvarenPointCloud() override;

    // Attributes. The formats, codecs and tools that fill the vectors keep the alignment rule.
    bool hasIntensities() const { return mIntensities.size() == storedCount(); }
    bool hasGpsTimes() const { return mGpsTimes.size() == storedCount(); }
    bool hasReturns() const { return mReturns.size() == storedCount(); }
    std::vector<std::uint16_t> &intensities() { return mIntensities; }
    const std::vector<std::uint16_t> &intensities() const { return mIntensities; }
    std::vector<double> &gpsTimes() { return mGpsTimes; }
    const std::vector<double> &gpsTimes() const { return mGpsTimes; }
    // Bits 4-7 return index (0 first), bits 0-3 number of returns.
    std::vector<std::uint8_t> &returns() { return mReturns; }
    const std::vector<std::uint8_t> &returns() const { return mReturns; }
    // Class names of the legacy project file only.
    QMap<quint16, QString> &legacyClassNames() { return mLegacyClassNames; }
    const QMap<quint16, QString> &legacyClassNames() const { return mLegacyClassNames; }
    bool isGpsTimeRelative() const { return mGpsTimeRelative; }
    void setGpsTimeRelative(bool relative) { mGpsTimeRelative = relative; }
    // Smallest and largest GPS time of all stored points; empty without GPS times or points.
    std::optional<std::pair<double, double>> gpsTimeRange() const;

    // Class map.
    PointClasses &pointClasses() { return mPointClasses; }
    const PointClasses &pointClasses() const { return mPointClasses; }
    bool setPointClass(Code code, const PointClass &value);
    void setPointsClass(const std::vector<std::size_t> &indices, Code code, const PointClass &value);
    Code addPointClass(Code code, const PointClass &value);
    Code addNewPointClass(const PointClass &value);
    bool reassignPointClass(Code source, Code target);
    bool removePointClass(Code code);
    // Keeps exactly the codes that stored points carry; emits nothing.
    void updatePointClasses();
    // Returns the default colour of a standard class, if it has one.
    static std::optional<QColor> defaultClassColor(Code code);

    // Appends the live points of other (or the listed stored points, in list
    // order) with their attributes and classes, then resets the history.
    void append(const Ptr &other, bool keepOrigin, const std::shared_ptr<IndexList> &indices = nullptr);
    // Returns a new cloud made of all clouds; throws std::runtime_error on an empty list.
    static Ptr merge(const std::vector<Ptr> &clouds);
    // Returns a new cloud of the listed stored points of source, in list
    // order; throws std::out_of_range for an index beyond the source.
    static Ptr fromIndices(const HolmvarenPointCloud &source, const std::vector<std::size_t> &indices);
    // Indices of the live points strictly inside the box (project coordinates).
    std::shared_ptr<IndexList> indicesInBox(const Eigen::Vector3d &min, const Eigen::Vector3d &max) const;

    // Saves cloud through format with a copy of handler; throws
    // std::invalid_argument with the messages joined by blanks on failure.
    static LoadSaveResult save(const std::shared_ptr<LoadSaveFormat<HolmvarenPointCloud>> &format,
                               const HolmvarenPointCloud &cloud, const QString &path, Approximator::Proxy *progress,
                               const CsHandler &handler);
    // Loads a new cloud named after the file's complete base name into cloud;
    // throws std::invalid_argument with the joined messages on failure (cloud
    // then holds what was read). On success the cloud has one history state,
    // is not modified and belongs to the application's thread.
    static LoadSaveResult load(const std::shared_ptr<LoadSaveFormat<HolmvarenPointCloud>> &format, Ptr &cloud,
                               const QString &path, Approximator::Proxy *progress, const CsHandler &handler);
    // The same, also giving the external images and the trajectory a file
    // carries (null when it has none).
    static LoadSaveResult load(const std::shared_ptr<LoadSaveFormat<HolmvarenPointCloud>> &format, Ptr &cloud,
                               std::shared_ptr<HolmvarenExternalViewGroup> &group,
                               std::shared_ptr<HolmvarenTrajectory> &trajectory, const QString &path,
                               Approximator::Proxy *progress, const CsHandler &handler);

    void compact() override;
    void removePoints(const std::shared_ptr<IndexList> &kept) override;
    // Removes the live points of visible classes whose flag equals selected.
    void removePointsBySelection(bool selected) override;
    // Clears the flag of the live points of visible classes; emits ChangeLabels.
    void clearSelection() override;

signals:
    void pointClassRenderChanged(HolmvarenPointCloud::Code code);
    void pointClassModelChanged(HolmvarenPointCloud::Code code);
    void pointClassesModelChanged();

private:
    std::vector<std::uint16_t> mIntensities;
    std::vector<double> mGpsTimes;
    std::vector<std::uint8_t> mReturns;
    QMap<quint16, QString> mLegacyClassNames;
    bool mGpsTimeRelative = false;
    PointClasses mPointClasses;
};
