#pragma once

#include "io/import/ChcnavDataset.h"
#include "io/import/DsvImporter.h"
#include "io/import/GenericImporterBase.h"

#include <QObject>

#include <Eigen/Core>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class HolmvarenExternalViewGroup;
class HolmvarenPointCloud;

// Imports a SLAM survey export: every pose row of a camera folder with
// parameters becomes a pinhole external view in the group "Camera" N, every
// LAS file of a scanner folder a point cloud converted into the target system.
class ChcnavDataImporter : public QObject, public GenericImporterBase
{
    Q_OBJECT

public:
    using Groups = std::vector<std::shared_ptr<HolmvarenExternalViewGroup>>;
    using Clouds = std::vector<std::shared_ptr<HolmvarenPointCloud>>;

    // Both vectors are not owned and must outlive every import.
    ChcnavDataImporter(const QString &root, Groups *externalViewGroups, Clouds *pointClouds,
                       QObject *parent = nullptr);
    ~ChcnavDataImporter() override;

    QString autosolveRoot() const { return mRoot; }
    void setAutosolveRoot(const QString &root);
    // True when the root names an existing folder.
    bool canImport() const;

    // Cameras, then point clouds; Error when no operation resolves or nothing
    // was imported. crs receives the target system after the clouds.
    DsvImporter::ImportStatus import(Approximator::Proxy &proxy, HolmvarenCRS *crs);
    DsvImporter::ImportStatus importCameras(Approximator::Proxy &proxy, std::optional<ImportHandlers> &handlers);
    DsvImporter::ImportStatus importPointClouds(Approximator::Proxy &proxy, const ImportHandlers &handlers);

    // Cell 0 as written.
    std::function<bool(const QStringList &, QString &)> getNameGetter() const;
    // Cells 2, 3, 4 as easting, northing, up through the converter.
    std::function<bool(const QStringList &, double &, double &, double &)>
    getLocationGetter(const HolmvarenCRS::Operation &operation, const std::shared_ptr<CsHandler> &handler, bool asIs);
    // omega = cell 12 - 180, phi = -cell 11, kappa = -cell 13 (degrees).
    std::function<bool(const QStringList &, double &, double &, double &)> getRotationGetter() const;

    // The world-to-camera rotation of a pose's angles (degrees).
    static Eigen::Matrix3d cameraRotationFromOmegaPhiKappa(double omega, double phi, double kappa);

signals:
    void autosolveRootChanged(const QString &root);
    void projectionsChanged();

protected:
    void settingsChanged() override;

private:
    QString mRoot;
    Groups *mGroups;
    Clouds *mClouds;
};
