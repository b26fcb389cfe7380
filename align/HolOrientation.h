#pragma once

#include "camera/Bundle.h"

#include <Eigen/Core>
#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

class CameraModel;
class HolmvarenImageSet;
class Pose;
namespace Approximator {
class Proxy;
}
namespace mvg::system {
class C_Progress;
}
namespace TargetDetectors {
class AbstractTargetDetector;
}

// Georeferencing of an aligned image set with ground control points (GCPs).
// Works on its own working copy of the image set's bundle; the project's
// bundle changes only through apply. Holds the user's marks (known and
// unknown), the identified marks, the combined set the views show, a tie-point
// index per view and the automatic target detectors. GCP positions of the mark
// sets are in the frame of the project's bundle. No lock: one operation at a
// time, and the project's bundle must not change while one runs.
class HolOrientation : public QObject
{
    Q_OBJECT

public:
    using Id = Bundle::Id;
    using GcpMap = std::map<Id, Bundle::GroundControlPoint>;
    using PositionMap = std::map<Id, Eigen::Vector3d>;

    // The working bundle is a clone of the image set's bundle with tie points and priors.
    explicit HolOrientation(const std::shared_ptr<HolmvarenImageSet> &imageSet, QObject *parent = nullptr);
    // The same with the working bundle's local flag set to localCoordinateSystem first.
    HolOrientation(const std::shared_ptr<HolmvarenImageSet> &imageSet, bool localCoordinateSystem,
                   QObject *parent = nullptr);
    ~HolOrientation() override;

    bool isLocalCoordinateSystem() const;
    void setLocalCoordinateSystem(bool local);
    std::map<Id, Bundle::GroundControlPointPrior> &gcpPriors();
    const std::map<Id, Bundle::GroundControlPointPrior> &gcpPriors() const;
    GcpMap &bundleGcps();
    const GcpMap &combinedGcps() const { return m_combinedGcps; }
    const GcpMap &markedGcps() const { return m_markedGcps; }
    const GcpMap &identifiedMarks() const { return m_identifiedMarks; }
    const std::vector<Bundle::GroundControlPoint> &unknownMarks() const { return m_unknownMarks; }
    // The working bundle (owned by the orientation).
    const Bundle &workingBundle() const { return *m_bundle; }
    // Tie-point ids observed in the view, ascending. Throws std::out_of_range for an unknown view.
    const std::vector<Id> &landmarksInView(Id viewId) const;

    // Merges source into destination: new ids are copied whole; for a present id the
    // position stays, missing views are added and a disabled observation takes an
    // enabled source observation.
    static void mergeGcps(GcpMap &destination, const GcpMap &source);
    // Re-estimates every record from its enabled observations in views oriented in bundle.
    void triangulateGcps(const Bundle *bundle, GcpMap &records) const;

    // GCP set and mark sets.
    // Replaces the priors (ids 0 .. n-1 in list order), empties records and marks.
    void setGroundControlPoints(const std::vector<Bundle::GroundControlPointPrior> &priors, bool local);
    void clearAllMarks();
    void clearUnknownMarks();
    void confirmUnknownMarks();
    bool hasIdentifiedMark(Id gcpId) const;
    bool hasEnabledMark(Id gcpId) const;
    // True when a combined record's prior has that detection mode (0 manual, 1 semi-automatic, 2 automatic).
    bool hasDetectionMode(int mode) const;
    void retriangulateManualGcps();

    // In-place edits of one combined record, each followed by its triangulation
    // on the project's bundle; the next updateCombinedGcps discards them.
    void setGcpObservations(Id gcpId, const std::map<Id, Bundle::GroundControlPoint::Observation> &observations);
    void setGcp(Id gcpId, const Bundle::GroundControlPoint &record);
    void setObservationEnabled(Id gcpId, Id viewId, bool enabled);
    void setObservationPosition(Id gcpId, Id viewId, const Eigen::Vector2d &pixel);
    // Disables the named enabled observations of records (one of the orientation's
    // sets) and triangulates each record that lost one; automatic is ORed in.
    void disableObservations(GcpMap &records, const std::map<Id, std::vector<Id>> &views, bool automatic);
    void disableObservations(const std::map<Id, std::vector<Id>> &views);
    std::vector<Id> gcpsInView(Id viewId) const;
    // Pixels of the unknown marks in the view (empty while identified marks exist).
    std::vector<Eigen::Vector2d> unknownMarkPositions(Id viewId) const;

    // Writes the working bundle into the project's bundle (one bundleChanged).
    void apply();

    // Geometry helpers.
    // The tie points of the view nearest to pixel, at most count, by (distance, id).
    std::set<Id> nearestLandmarks(Id viewId, int count, const Eigen::Vector2d &pixel) const;
    // Similarity from bundle-frame positions onto the surveyed positions of the same
    // ids; identity and ok false with 2 positions or fewer or when the fit fails.
    Eigen::Matrix4d estimateGcpSimilarity(const PositionMap &positions, bool *ok) const;
    // Per prior id present in positions: surveyed position - transform(position).
    PositionMap gcpResiduals(const Eigen::Matrix4d &transform, const PositionMap &positions) const;
    // Mean pixel distance from the projection of centre to those of centre -/+ r a and
    // -/+ r b, a and b the first two columns of frame's linear part.
    static double projectedTargetRadius(const CameraModel *camera, const Pose &pose, const Eigen::Matrix4d &frame,
                                        const Eigen::Vector3d &centre, double r);

    // Georeference similarity (bundle frame -> survey frame) and the combined set.
    Eigen::Matrix4d estimateTransformation(bool *ok, bool includeValidationPoints, bool useCombinedSet) const;
    bool canEstimateTransformation(bool useCombinedSet) const;
    PositionMap estimatedGcpErrors() const;
    // GCP georeference minus telemetry georeference; zero (and ok false) when unknown.
    Eigen::Vector3d telemetryToGcpOffset(bool *ok = nullptr) const;
    // Rebuilds the combined set from the marked and identified records, with
    // disabled, automatic predicted observations where the similarity allows.
    void updateCombinedGcps();

    // Adjustment of the block against the combined GCP observations (and the
    // telemetry unless local). True when it succeeded and was not cancelled; the
    // working bundle then holds the result. progress must not be null.
    bool adjustWithGcpAndTelemetry(mvg::system::C_Progress *progress);
    bool adjustWithoutProgress();
    // The adjustment with the caller's progress (a stepper of one unit).
    bool orientate(Approximator::Proxy &proxy);

    // Mark edits: each ends with the identification of unknown marks and the rebuild.
    void setMark(Id gcpId, Id viewId, const Eigen::Vector2d &pixel);
    void addUnknownMark(Id viewId, const Eigen::Vector2d &pixel);
    void clearMark(Id gcpId);
    void updateMarkedPositions();
    // Replaces all marks by those of a ";"-separated file; false (nothing changed)
    // when it cannot be read or holds no usable line.
    bool importGcpObservations(const QString &path);
    void identifyUnknownMarks();
    // Position from the usable observations (project's bundle): triangulated from two
    // or more, from one by the ray and a plane through the nearest tie points.
    bool estimateGcpPosition(Bundle::GroundControlPoint &record) const;

    // Target detections; progress, pause and stop go through the proxy.
    void detectSemiAutomaticGCPs(Approximator::Proxy &proxy);
    void detectAutomaticGCPs(Approximator::Proxy &proxy);
    // Replaces the automatic detector of a target shape (another kind of
    // detector, or a stand-in in tests); detectAutomaticGCPs keeps using it.
    void setAutomaticDetector(int shape, std::unique_ptr<TargetDetectors::AbstractTargetDetector> detector);
    // Per GCP the views whose observation disagrees with the others (0.3 degrees).
    std::map<Id, std::vector<Id>> findInconsistentGcpObservations(const GcpMap &records) const;

    // Writes "name;image;x;y;enabled" per combined observation. False when the file
    // cannot be written or a name holds ";" or a line break (the file is then untouched).
    bool exportGcpImagePositions(const QString &path) const;

    // Fits of the unknown-mark identification beyond which marks are identified
    // one at a time from the known marks' similarity.
    static constexpr std::uint64_t kIdentificationBudget = 50000;

private:
    void init();
    const Bundle &projectBundle() const;
    void identifyWithinBudget(const std::vector<Id> &candidates, const PositionMap &known,
                              const std::vector<std::size_t> &marks);

    std::shared_ptr<HolmvarenImageSet> m_imageSet;
    std::unique_ptr<Bundle> m_bundle;
    std::map<Id, std::vector<Id>> m_landmarksByView;
    std::vector<Bundle::GroundControlPoint> m_unknownMarks;
    GcpMap m_markedGcps;
    GcpMap m_identifiedMarks;
    GcpMap m_combinedGcps;
    std::map<int, std::unique_ptr<TargetDetectors::AbstractTargetDetector>> m_automaticDetectors;
};
