#include "io/import/GenericExternalViewImporter.h"

#include "io/import/ExternalViewImageFile.h"
#include "model/HolmvarenExternalView.h"
#include "model/HolmvarenExternalViewGroup.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <Eigen/Geometry>

#include <cmath>
#include <stdexcept>

namespace {

QVariant typeValue(GenericExternalViewImporter::ExternalViewColumnType type)
{
    return QVariant::fromValue(type);
}

const char *text(bool value)
{
    return value ? "true" : "false";
}

// The first candidate (N, N.png, N.jpg) below folder that is an image.
ExternalViewImageFile findImage(const QDir &folder, const QString &name)
{
    for (const QString &candidate : {name, name + QStringLiteral(".png"), name + QStringLiteral(".jpg")}) {
        ExternalViewImageFile image = readExternalViewImage(folder.absoluteFilePath(candidate),
                                                            GenericExternalViewImporter::MaxImageBytes);
        if (image.isValid())
            return image;
    }
    return {};
}

} // namespace

GenericExternalViewImporter::GenericExternalViewImporter(std::shared_ptr<HolmvarenExternalViewGroup> &group,
                                                         QObject *parent)
    : DsvImporter(parent)
    , mGroup(&group)
{
    qRegisterMetaType<CameraDirection>("GenericExternalViewImporter::CameraDirection");
}

GenericExternalViewImporter::~GenericExternalViewImporter() = default;

const ImportLocation::Columns &GenericExternalViewImporter::locationColumns()
{
    static const ImportLocation::Columns columns = ImportLocation::makeColumns(
        POSITION_X, POSITION_Y, POSITION_Z, POSITION_LAT, POSITION_LON, POSITION_ALT, POSITION_EASTING,
        POSITION_WESTING, POSITION_NORTHING, POSITION_SOUTHING, POSITION_ELEVATION);
    return columns;
}

int GenericExternalViewImporter::columnOf(ExternalViewColumnType type) const
{
    return columnOfType(typeValue(type));
}

void GenericExternalViewImporter::settingsChanged()
{
    emit projectionsChanged();
}

void GenericExternalViewImporter::resetToDefaults()
{
    setTextDelimiter(QStringLiteral(","));
    setConsecutiveDelimitersAsOne(false);
    clearColumnTypes();
    const ExternalViewColumnType types[] = {IMAGE_NAME,    POSITION_EASTING, POSITION_NORTHING, POSITION_ELEVATION,
                                            ORIENTATION_W, ORIENTATION_X,    ORIENTATION_Y,     ORIENTATION_Z};
    int column = 0;
    for (ExternalViewColumnType type : types)
        setColumnType(column++, typeValue(type));
}

bool GenericExternalViewImporter::canImport() const
{
    if (previewLines().isEmpty() || columnOf(IMAGE_NAME) < 0)
        return false;
    const int orientation = (columnOf(ORIENTATION_W) >= 0) + (columnOf(ORIENTATION_X) >= 0) +
                            (columnOf(ORIENTATION_Y) >= 0) + (columnOf(ORIENTATION_Z) >= 0);
    if (orientation != 0 && orientation != 4)
        return false;
    return ImportLocation::isAcceptable(*this, *this, locationColumns());
}

std::function<bool(const QStringList &, QString &)> GenericExternalViewImporter::getNameGetter() const
{
    const int column = columnOf(IMAGE_NAME);
    if (column < 0)
        throw std::runtime_error("No appropriate getter for image name");
    return [column](const QStringList &cells, QString &name) {
        if (column >= cells.size())
            return false;
        name = cells.at(column).trimmed();
        return true;
    };
}

std::function<bool(const QStringList &, Eigen::Matrix3d &)> GenericExternalViewImporter::getOrientationGetter() const
{
    const int columns[4] = {columnOf(ORIENTATION_W), columnOf(ORIENTATION_X), columnOf(ORIENTATION_Y),
                            columnOf(ORIENTATION_Z)};
    const int present = (columns[0] >= 0) + (columns[1] >= 0) + (columns[2] >= 0) + (columns[3] >= 0);
    if (present == 0)
        return [](const QStringList &, Eigen::Matrix3d &rotation) {
            rotation.setIdentity();
            return true;
        };
    if (present != 4)
        throw std::runtime_error("No appropriate getter for orientation");
    return [w = columns[0], x = columns[1], y = columns[2], z = columns[3]](const QStringList &cells,
                                                                           Eigen::Matrix3d &rotation) {
        double q[4];
        const int at[4] = {w, x, y, z};
        for (int i = 0; i < 4; ++i) {
            if (at[i] >= cells.size() || !ImportLocation::parseDouble(cells.at(at[i]), q[i]) || !std::isfinite(q[i]))
                return false;
        }
        const Eigen::Quaterniond quaternion(q[0], q[1], q[2], q[3]);
        const double norm = quaternion.norm();
        if (!(norm > 0) || !std::isfinite(norm))
            return false;
        rotation = quaternion.normalized().toRotationMatrix();
        return true;
    };
}

std::function<bool(const QStringList &, Eigen::Vector3d &)>
GenericExternalViewImporter::getLocationGetter(const HolmvarenCRS::Operation &operation,
                                               const std::shared_ptr<CsHandler> &handler, bool asIs) const
{
    return ImportLocation::toVectorGetter(
        ImportLocation::makeRequiredGetter(*this, locationColumns(), operation, handler, asIs));
}

Eigen::Matrix3d GenericExternalViewImporter::directionMatrix(CameraDirection direction)
{
    Eigen::Matrix3d d;
    switch (direction) {
    case Y_AXIS:
        d << 0, -1, 0, 1, 0, 0, 0, 0, 1;
        break;
    case FJD_TRION:
        d << -1, 0, 0, 0, 0, -1, 0, -1, 0;
        break;
    case X_AXIS:
    default:
        d.setIdentity();
        break;
    }
    return d;
}

DsvImporter::ImportStatus GenericExternalViewImporter::import(Approximator::Proxy &proxy, HolmvarenCRS *crs) const
{
    const auto collector = ImportLocation::makeAreaCollector(*this, [this] {
        return ImportLocation::makeRequiredGetter(*this, locationColumns(), HolmvarenCRS::Operation(), nullptr, true);
    });
    const auto handlers = beginImport(collector, crs);
    if (!handlers)
        return Error;

    const auto nameGetter = getNameGetter();
    const auto orientationGetter = getOrientationGetter();
    const auto locationGetter = getLocationGetter(handlers->operation, handlers->csHandler, false);
    const QFileInfo textFile(fileName());
    (*mGroup)->setName(textFile.completeBaseName());
    const QDir folder = textFile.dir();

    return readLines(
        [&](const QStringList &cells) {
            QString name;
            Eigen::Matrix3d rotation;
            Eigen::Vector3d position;
            const bool nameOk = nameGetter(cells, name);
            const bool orientationOk = orientationGetter(cells, rotation);
            const bool locationOk = locationGetter(cells, position);
            if (!(nameOk && orientationOk && locationOk)) {
                qDebug() << "operator()" << 122 << "Line:" << cells;
                qDebug() << "operator()" << 123 << "Error" << text(nameOk) << text(orientationOk) << text(locationOk);
                return Error;
            }
            ExternalViewImageFile file = findImage(folder, name);
            if (!file.isValid())
                return Error;
            const Eigen::Matrix3d m = rotation * directionMatrix(cameraDirection);
            auto image = std::make_unique<HolmvarenExternalView::EmbeddedSphericalImage>();
            image->format = file.format;
            image->data = std::move(file.data);
            auto view = std::make_shared<HolmvarenExternalView>(name, position, m.transpose(), std::move(image));
            (*mGroup)->addExternalViews({view});
            return Success;
        },
        &proxy);
}
