#pragma once

#include "dense/AutomaticMultiviewRegistration.h"

#include <Eigen/Core>

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

class CsHandler;
class HolmvarenPointCloud;

// One-page A4 PDF reports of point-cloud registrations, drawn line by line
// at 100 dpi with 15 mm margins, then shown in the file manager. Each call
// is self-contained and uses no widget, so it may run on a worker thread.
// Each returns true when the file was written; on false nothing is shown and
// no file is left behind by the report.

// Residuals of a registration by picked point pairs: errors holds one column
// per entry of pointIds with the absolute x, y, z differences in metres.
// Returns false, writing nothing, without correspondences; throws
// std::invalid_argument when pointIds and errors differ in length.
bool buildPointListRegistrationReport(const QString &path, const CsHandler &handler, const QStringList &pointIds,
                                      const Eigen::Matrix3Xd &errors, const QString &projectName);

// The clouds of an automatic registration with their transformations; the
// first entry is the cloud the others were registered onto (callers put the
// reference there with the identity) and its matrix is not printed. Returns
// false, writing nothing, for fewer than two entries.
bool buildAutomaticRegistrationReport(const QString &path, const CsHandler &handler,
                                      const std::vector<AutomaticMultiviewRegistration::RegisteredCloud> &entries);

// One pairwise preregistration of moved onto base. bound is the global
// registration error upper bound in metres, printed in the handler's first
// axis unit, or "not available" when absent.
bool buildAutomaticPreregistrationReport(const QString &path, const CsHandler &handler,
                                         const HolmvarenPointCloud &moved, const HolmvarenPointCloud &base,
                                         const Eigen::Matrix4d &transformation,
                                         const std::optional<double> &bound = std::nullopt);
