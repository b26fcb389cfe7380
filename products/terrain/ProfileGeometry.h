#pragma once

#include "model/HolmvarenProfile.h"

#include <optional>
#include <set>
#include <vector>

#include <QPointF>
#include <QVector>

#include <Eigen/Core>

// Conversions between a profile's 2-D points (station along the definition
// line, height) and 3-D points relative to the origin of its points_3d cloud
// (the profile's origin when it has no cloud), and edits of its line and
// annotations. None of them emits: callers announce the change. Stations are
// measured along the definition line shifted by minus the origin's x and y.
// Not synchronised.

// Converts every point of line2d and stores the result as line3d. Points
// beyond the line's end are dropped; stations below 0 continue backwards
// along the first segment of non-zero length; zero-length segments carry
// no station. A definition line of fewer than two vertices gives nothing.
std::vector<Eigen::Vector3d> profilePointsToWorld(const HolmvarenProfile::Ptr &profile);
// One 2-D point, clamped to the ends of the definition line.
Eigen::Vector3d profilePointToWorld(const HolmvarenProfile &profile, const QPointF &point);
// A new annotation on line2d at point's station, on the branch nearest to
// point, named "#n" with the first free n from the annotation count + 1;
// empty where no segment of line2d spans the station. The profile stays.
std::optional<HolmvarenProfile::Annotation> annotationAtStation(const HolmvarenProfile &profile, const QPointF &point);
// Inserts (station, height) into line2d at index + 1; -1 <= index < size.
void insertProfileLinePoint(HolmvarenProfile::Ptr &profile, int index, double station, double height);
// Removes the points of line2d strictly between a and b.
void removeProfileLinePointsBetween(HolmvarenProfile::Ptr &profile, int a, int b);
// Removes the annotations at the given indices; false, and nothing changed,
// for an empty set.
bool removeProfileAnnotations(HolmvarenProfile &profile, const std::set<size_t> &indices);
// Removes the points of line2d at the given distinct indices (positions
// before the call); leaves indices sorted ascending.
void removeProfileLinePoints(HolmvarenProfile::Ptr &profile, QVector<int> &indices);
