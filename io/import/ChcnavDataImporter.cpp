#include "io/import/ChcnavDataImporter.h"

#include "core/Approximator.h"
#include "core/Rotations.h"
#include "crs/CrsUtils.h"
#include "io/import/LocationGetters.h"
#include "io/registry/FormatRegistry.h"
#include "model/HolmvarenExternalView.h"
#include "model/HolmvarenExternalViewGroup.h"
#include "model/HolmvarenPointCloud.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <map>

namespace {

const QString CameraPrefix = QStringLiteral("Camera");
const QString ScannerPrefix = QStringLiteral("Scanner");

bool isPhotoSuffix(const QString &suffix)
{
    const QString lower = suffix.toLower();
    return lower == QLatin1String("jpg") || lower == QLatin1String("jpeg") || lower == QLatin1String("png");
}

} // namespace

ChcnavDataImporter::ChcnavDataImporter(const QString &root, Groups *externalViewGroups, Clouds *pointClouds,
                                       QObject *parent)
    : QObject(parent)
    , mRoot(root)
    , mGroups(externalViewGroups)
    , mClouds(pointClouds)
{
}

ChcnavDataImporter::~ChcnavDataImporter() = default;

void ChcnavDataImporter::settingsChanged()
{
    emit projectionsChanged();
}

void ChcnavDataImporter::setAutosolveRoot(const QString &root)
{
    if (root == mRoot)
        return;
    mRoot = root;
    emit autosolveRootChanged(root);
}

bool ChcnavDataImporter::canImport() const
{
    return !mRoot.isEmpty() && QDir(mRoot).exists();
}

std::function<bool(const QStringList &, QString &)> ChcnavDataImporter::getNameGetter() const
{
    return [](const QStringList &cells, QString &name) {
        if (cells.isEmpty())
            return false;
        name = cells.first();
        return true;
    };
}

std::function<bool(const QStringList &, double &, double &, double &)>
ChcnavDataImporter::getLocationGetter(const HolmvarenCRS::Operation &operation,
                                      const std::shared_ptr<CsHandler> &handler, bool asIs)
{
    return ImportLocation::makeFixedCellsGetter(2, 3, 4, operation, handler, asIs);
}

std::function<bool(const QStringList &, double &, double &, double &)> ChcnavDataImporter::getRotationGetter() const
{
    return [](const QStringList &cells, double &omega, double &phi, double &kappa) {
        if (cells.size() <= 13)
            return false;
        double a = 0, b = 0, c = 0;
        if (!ImportLocation::parseDouble(cells[12], a) || !ImportLocation::parseDouble(cells[11], b) ||
            !ImportLocation::parseDouble(cells[13], c))
            return false;
        omega = a - 180.0;
        phi = -b;
        kappa = -c;
        return true;
    };
}

Eigen::Matrix3d ChcnavDataImporter::cameraRotationFromOmegaPhiKappa(double omega, double phi, double kappa)
{
    // C * P * M^T: M the omega-phi-kappa rotation, P the east-north-up /
    // north-east-down exchange, C the camera rotation of yaw 0, pitch -90, roll 0.
    return cameraBaseRotation(0.0, -90.0, 0.0) * enuNedSwap() * omegaPhiKappaToRotation(omega, phi, kappa).transpose();
}

DsvImporter::ImportStatus ChcnavDataImporter::import(Approximator::Proxy &proxy, HolmvarenCRS *crs)
{
    const std::shared_ptr<Approximator::Main> main = proxy.asMain(2);
    main->setPhase(0, Approximator::Fn::Constant(1.0), QStringLiteral("Cameras"),
                   double(ChcnavDataset::numberedFoldersSize(mRoot, CameraPrefix)) / 2.5);
    main->setPhase(1, Approximator::Fn::Constant(1.0), QStringLiteral("Point clouds"),
                   double(ChcnavDataset::numberedFoldersSize(mRoot, ScannerPrefix)));
    std::optional<ImportHandlers> handlers;
    const DsvImporter::ImportStatus cameras = importCameras(main->proxy(0), handlers);
    if (!handlers)
        return DsvImporter::Error;
    DsvImporter::ImportStatus status = cameras | importPointClouds(main->proxy(1), *handlers);
    if (status == DsvImporter::Empty)
        status = DsvImporter::Error;
    if (crs)
        *crs = handlers->targetCrs;
    return status;
}

DsvImporter::ImportStatus ChcnavDataImporter::importCameras(Approximator::Proxy &proxy,
                                                            std::optional<ImportHandlers> &handlersOut)
{
    const auto cameras = ChcnavDataset::numberedFolders(mRoot, CameraPrefix);
    const QDir root(mRoot);
    std::map<std::uint64_t, ChcnavDataset::CameraParameters> parameters;
    for (const auto &[number, name] : cameras) {
        const auto p = ChcnavDataset::readCameraParamFile(root.filePath(name), number);
        if (p && p->focalLength > 0 && p->pixelWidth > 0 && p->pixelHeight > 0)
            parameters.emplace(number, *p);
    }

    const AreaCollector collector = [this, &cameras](HolmvarenCRS::Area::Builder &builder) {
        const auto getter = getLocationGetter(HolmvarenCRS::Operation(), nullptr, true);
        const auto status = ChcnavDataset::forEachPoseRow(
            mRoot, cameras,
            [&](std::uint64_t, const QStringList &cells) {
                double x = 0, y = 0, z = 0;
                if (!getter(cells, x, y, z))
                    return DsvImporter::Error;
                builder.add({x, y, z, 0.0});
                return DsvImporter::Success;
            },
            nullptr);
        return hasSuccess(status);
    };
    const ImportHandlers handlers = resolveOperation(collector);
    if (!((handlers.operation.isValid() && handlers.targetCrs.isValid()) || hasLocalCsSettings()))
        return DsvImporter::Error;
    handlersOut = handlers;

    const auto nameGetter = getNameGetter();
    const auto locationGetter = getLocationGetter(handlers.operation, handlers.csHandler, false);
    const auto rotationGetter = getRotationGetter();
    std::map<std::uint64_t, std::shared_ptr<HolmvarenExternalViewGroup>> groups;
    for (const auto &camera : cameras) {
        auto group = std::make_shared<HolmvarenExternalViewGroup>(QString());
        group->setName(QStringLiteral("%1%2").arg(CameraPrefix).arg(camera.first));
        mGroups->push_back(group);
        groups.emplace(camera.first, group);
    }

    QThread *mainThread = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
    const auto status = ChcnavDataset::forEachPoseRow(
        mRoot, cameras,
        [&](std::uint64_t number, const QStringList &cells) {
            const auto p = parameters.find(number);
            if (p == parameters.end())
                return DsvImporter::Error;
            QString name;
            double x = 0, y = 0, z = 0, omega = 0, phi = 0, kappa = 0;
            const bool nameOk = nameGetter(cells, name);
            const bool locationOk = locationGetter(cells, x, y, z);
            const bool rotationOk = rotationGetter(cells, omega, phi, kappa);
            if (!(nameOk && locationOk && rotationOk))
                return DsvImporter::Error;
            const QDir folder(root.filePath(cameras.at(number)));
            QString photo;
            for (const QString &candidate : folder.entryList({name + QStringLiteral(".*")}, QDir::Files, QDir::Name)) {
                if (isPhotoSuffix(QFileInfo(candidate).suffix())) {
                    photo = candidate;
                    break;
                }
            }
            if (photo.isEmpty())
                return DsvImporter::Error;
            QFile file(folder.filePath(photo));
            if (!file.open(QIODevice::ReadOnly))
                return DsvImporter::Error;
            auto image = std::make_unique<HolmvarenExternalView::EmbeddedPinholeImage>();
            image->data = file.readAll();
            if (image->data.isEmpty())
                return DsvImporter::Error;
            image->format = QFileInfo(photo).suffix().toUtf8();
            image->parameters.focal_length = p->second.focalLength;
            image->parameters.pixel_width = p->second.pixelWidth;
            image->parameters.pixel_height = p->second.pixelHeight;
            image->parameters.principal_point_x = p->second.principalPointX;
            image->parameters.principal_point_y = p->second.principalPointY;
            auto view = std::make_shared<HolmvarenExternalView>(QFileInfo(photo).completeBaseName(),
                                                                Eigen::Vector3d(x, y, z),
                                                                cameraRotationFromOmegaPhiKappa(omega, phi, kappa),
                                                                std::move(image));
            if (mainThread)
                view->moveToThread(mainThread);
            groups.at(number)->addExternalViews({view});
            return DsvImporter::Success;
        },
        &proxy);

    mGroups->erase(std::remove_if(mGroups->begin(), mGroups->end(),
                                  [](const auto &group) { return group->externalViews().empty(); }),
                   mGroups->end());
    return status;
}

DsvImporter::ImportStatus ChcnavDataImporter::importPointClouds(Approximator::Proxy &proxy,
                                                                const ImportHandlers &handlers)
{
    const auto converter =
        CrsUtils::GenericImporter::createEastingNorthingUpConverter(handlers.operation, handlers.csHandler);
    struct File
    {
        QString path;
        qint64 size;
    };
    std::vector<File> files;
    double total = 0;
    const QDir root(mRoot);
    for (const auto &scanner : ChcnavDataset::numberedFolders(mRoot, ScannerPrefix)) {
        const QFileInfoList found =
            QDir(root.filePath(scanner.second)).entryInfoList({QStringLiteral("*.las")}, QDir::Files, QDir::Name);
        for (const QFileInfo &info : found) {
            files.push_back({info.absoluteFilePath(), info.size()});
            total += double(info.size());
        }
    }
    if (files.empty())
        return DsvImporter::Empty;
    const auto main = proxy.asMain(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        main->setPhase(i, Approximator::Fn::Constant(1.0), QString(),
                       total > 0 ? double(files[i].size) / total : 1.0);

    const auto format = pointCloudFormatForFile(QStringLiteral("scan.las"));
    DsvImporter::ImportStatus status = DsvImporter::Empty;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto steps = main->proxy(i).asMain(2);
        steps->setPhase(0, Approximator::Fn::Constant(1.0), QStringLiteral("Load"), 1.0);
        steps->setPhase(1, Approximator::Fn::Constant(1.0), QStringLiteral("Convert"), 0.1);
        HolmvarenPointCloud::Ptr cloud;
        HolmvarenPointCloud::load(format, cloud, files[i].path, &steps->proxy(0), CsHandler::defaultHandler());

        // Points whose conversion fails are dropped; the origin moves with the conversion.
        const Origin before = cloud->origin();
        double ox = before.x, oy = before.y, oz = before.z;
        if (!converter(ox, oy, oz)) {
            status |= DsvImporter::Error;
            continue;
        }
        auto kept = std::make_shared<HolmvarenCloud::IndexList>();
        kept->reserve(cloud->size());
        for (std::size_t k = 0; k < cloud->size(); ++k) {
            PointXYZRGBL &point = cloud->point(k);
            double x = before.x + double(point.x);
            double y = before.y + double(point.y);
            double z = before.z + double(point.z);
            if (!converter(x, y, z))
                continue;
            point.x = static_cast<float>(x - ox);
            point.y = static_cast<float>(y - oy);
            point.z = static_cast<float>(z - oz);
            kept->push_back(k);
        }
        cloud->translateOrigin(ox - before.x, oy - before.y, oz - before.z);
        if (kept->size() != cloud->size()) {
            qWarning("%zu of %zu points of %s could not be converted and were dropped", cloud->size() - kept->size(),
                     cloud->size(), qPrintable(files[i].path));
            status |= DsvImporter::Error;
            cloud->removePoints(kept);
            cloud->compact();
        }
        mClouds->push_back(cloud);
        steps->proxy(1).finish();
        if (!kept->empty())
            status |= DsvImporter::Success;
    }
    return status;
}
