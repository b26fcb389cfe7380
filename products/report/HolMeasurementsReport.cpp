#include "products/report/HolMeasurementsReport.h"

#include "core/Approximator.h"
#include "crs/CsHandler.h"
#include "model/DofManipulation.h"
#include "model/DsmGridHelpers.h"
#include "model/HolmvarenPointCloud.h"
#include "products/report/ProfileRenderUtility.h"
#include "products/report/ReportFrame.h"
#include "products/report/ReportSupport.h"
#include "products/report/ReportTemplateEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QPainter>
#include <QPolygonF>

// Qt's emit keyword clashes with a oneTBB member name.
#pragma push_macro("emit")
#undef emit
#include <tbb/task_arena.h>
#pragma pop_macro("emit")

namespace {

const char *const Context = "HolMeasurementsReport";

QString tr(const char *key)
{
    return QCoreApplication::translate(Context, key);
}

// An overview to draw on: painters take ARGB32 whatever the orthophoto held.
QImage paintableOverview(const HolmvarenDOF::Ptr &orthophoto)
{
    QImage image = HolMeasurementsReport::orthophotoOverviewImage(orthophoto);
    if (!image.isNull() && image.format() != QImage::Format_ARGB32)
        image = std::move(image).convertToFormat(QImage::Format_ARGB32);
    return image;
}

// Tiles resampled at once so that their decoded images and scaled copies
// (about 8 bytes a pixel) stay within 512 MiB; at least one.
int resampleConcurrency(const HolmvarenDOF &orthophoto)
{
    constexpr double Budget = 512.0 * 1024 * 1024;
    double largest = 1.0;
    for (const HolmvarenDOF::Subimage &tile : orthophoto.subimages())
        largest = std::max(largest, double(tile.width()) * double(tile.height()) * 8.0);
    const int fit = int(std::min(Budget / largest, 1024.0));
    return std::clamp(fit, 1, std::max(1, tbb::this_task_arena::max_concurrency()));
}

QString joinedNames(const std::vector<HolmvarenProfile::Ptr> &profiles)
{
    QStringList names;
    for (const HolmvarenProfile::Ptr &profile : profiles)
        names << profile->name;
    return names.join(QStringLiteral(", "));
}

void drawDefinitionLines(QImage &image, const QTransform &fromWorld, const QVector<QPointF> &line)
{
    const QPolygonF mapped = fromWorld.map(QPolygonF(line));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const QPen &pen : {QPen(QBrush(Qt::green), 3.0, Qt::SolidLine, Qt::RoundCap),
                            QPen(QBrush(Qt::black), 1.0, Qt::SolidLine, Qt::RoundCap)}) {
        painter.setPen(pen);
        for (int i = 1; i < mapped.size(); ++i)
            painter.drawLine(mapped[i - 1], mapped[i]);
    }
}

// The graph pens and brush of the report's charts.
struct GraphStyle
{
    QPen axes{QColor(Qt::black)};
    QPen grid{QColor(80, 80, 80, 126)};
    QPen dashed;
    QBrush text{Qt::black};

    GraphStyle()
    {
        dashed = QPen(QColor(Qt::black), 0.0);
        dashed.setCosmetic(true);
        dashed.setDashPattern({11.0, 6.0, 1.0, 6.0});
    }
};

void renderScene(QGraphicsScene &scene, const QString &path)
{
    scene.clearSelection();
    const QRectF rect = scene.itemsBoundingRect();
    scene.setSceneRect(rect);
    QImage image(qRound(rect.width()), qRound(rect.height()), QImage::Format_RGB32);
    if (image.isNull())
        throw std::runtime_error("Could not draw the profile graph " + path.toStdString());
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        scene.render(&painter, QRectF(image.rect()), rect, Qt::KeepAspectRatio);
    }
    ReportSupport::saveImage(image, path);
}

} // namespace

HolMeasurementsReport::HolMeasurementsReport(HolmvarenProject *project, Options *options, QObject *parent)
    : QObject(parent), mProject(project), mOptions(options), mEngine(ReportTemplateEngine::create())
{
}

HolMeasurementsReport::~HolMeasurementsReport() = default;

const CsHandler &HolMeasurementsReport::units() const
{
    return mOptions->csHandler ? *mOptions->csHandler : CsHandler::defaultHandler();
}

void HolMeasurementsReport::generate(Approximator::Proxy &progress)
{
    ReportFrame frame(progress, {6, QStringLiteral("-measurements.docx"),
                                 QStringLiteral(":/report/template-measurements"), Context},
                      mOptions->name);
    mEngine->compile(frame.templatePath(), frame.compiledPath());
    frame.step();
    mEngine->load(frame.compiledPath());
    frame.step();
    segHeader(frame.folder());
    frame.step();
    segVolume(frame.folder());
    frame.step();
    segProfile(frame.folder());
    frame.step();
    mEngine->save(QDir(mOptions->outputFolder).filePath(frame.fileName()));
    frame.step();
}

void HolMeasurementsReport::segHeader(const QDir &folder)
{
    const QString item = QStringLiteral("SegHeader");
    const QString logo = copyReportLogo(folder, QStringLiteral("seg-header-logo.png"));
    mEngine->setValue(item, QStringLiteral("imgSegHeaderLogo"), logo);
    mEngine->setValue(item, QStringLiteral("trProgName"), tr("software_description"));
    mEngine->setValue(item, QStringLiteral("trProgVer"), tr("software_version"));
    mEngine->setValue(item, QStringLiteral("vaProgVer"), ReportSupport::programVersion());
    mEngine->emitItem(item);
}

void HolMeasurementsReport::segVolume(const QDir &folder)
{
    const CsHandler &handler = units();
    const QString item = QStringLiteral("SegVolume");
    const QString dofItem = QStringLiteral("SegVolumeDof");
    // One resampling serves every volume; each draws on its own copy.
    const QImage base =
        mOptions->orthophoto && !mOptions->volumes.empty() ? paintableOverview(mOptions->orthophoto) : QImage();
    for (std::size_t i = 0; i < mOptions->volumes.size(); ++i) {
        const HolmvarenVolume &volume = *mOptions->volumes[i];
        double lowest = std::numeric_limits<double>::max();
        double highest = std::numeric_limits<double>::lowest();
        for (const HolmvarenMesh::Ptr &mesh : {volume.meshBefore, volume.meshAfter})
            extendHeightRange(*mesh->points(), mesh->origin(), lowest, highest);

        QString imagePath;
        if (mOptions->orthophoto) {
            QImage overview = base.copy();
            if (!overview.isNull()) {
                const QTransform fromWorld = overviewFromWorld(*mOptions->orthophoto, overview.height());
                QPainter painter(&overview);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(Qt::transparent);
                painter.setBrush(QColor(255, 0, 0, 96));
                painter.drawPolygon(fromWorld.map(QPolygonF(volume.selectionPolygon)));
            }
            const QString path = folder.filePath(QStringLiteral("volume_%1_dof.png").arg(i));
            ReportSupport::saveImage(overview, path);
            if (!overview.isNull())
                imagePath = path;
        }

        mEngine->setValue(item, QStringLiteral("trTitle"), tr("volume_title"));
        mEngine->setValue(item, QStringLiteral("trName"), tr("volume_name"));
        mEngine->setValue(item, QStringLiteral("vaName"), volume.name);
        mEngine->setValue(item, QStringLiteral("trFill"), tr("volume_fill"));
        mEngine->setValue(item, QStringLiteral("vaFill"), ReportSupport::volume(volume.fill, handler));
        mEngine->setValue(item, QStringLiteral("trArea2D"), tr("volume_area_2d"));
        mEngine->setValue(item, QStringLiteral("vaArea2D"), ReportSupport::area(volume.area2D, handler));
        mEngine->setValue(item, QStringLiteral("trCut"), tr("volume_cut"));
        mEngine->setValue(item, QStringLiteral("vaCut"), ReportSupport::volume(volume.cut, handler));
        mEngine->setValue(item, QStringLiteral("trArea3D"), tr("volume_area_3d"));
        mEngine->setValue(item, QStringLiteral("vaArea3D"), ReportSupport::area(volume.area3D, handler));
        mEngine->setValue(item, QStringLiteral("trTotal"), tr("volume_net"));
        mEngine->setValue(item, QStringLiteral("vaTotal"), ReportSupport::volume(volume.fill - volume.cut, handler));
        mEngine->setValue(item, QStringLiteral("trLowPoint"), tr("volume_lowest_point"));
        mEngine->setValue(item, QStringLiteral("vaLowPoint"), ReportSupport::height(lowest, handler));
        mEngine->setValue(item, QStringLiteral("trHighPoint"), tr("volume_highest_point"));
        mEngine->setValue(item, QStringLiteral("vaHighPoint"), ReportSupport::height(highest, handler));
        mEngine->setValue(dofItem, QStringLiteral("imgSegVolumeDof"), imagePath);
        mEngine->setValue(dofItem, QStringLiteral("trImageNotAvailable"),
                          imagePath.isEmpty() ? tr("orthophoto_not_available") : QString());
        mEngine->emitItem(dofItem);
        mEngine->emitItem(item);
    }
}

void HolMeasurementsReport::segProfile(const QDir &folder)
{
    if (mOptions->profiles.empty())
        return;
    const CsHandler &handler = units();
    QMultiMap<int, ProfileGraphImage> graphs;
    renderProfileGraphs(folder, mOptions->profiles, graphs, handler);
    const QString item = QStringLiteral("SegProfile");
    const QImage base =
        mOptions->orthophoto && !graphs.isEmpty() ? paintableOverview(mOptions->orthophoto) : QImage();
    for (int key : graphs.uniqueKeys()) {
        // values() lists the most recent record first; the line's order is the insertion order,
        // with the longitudinal profile's record (the one of the key's groupId) in front.
        QList<ProfileGraphImage> records = graphs.values(key);
        std::reverse(records.begin(), records.end());
        const auto longitudinal = std::find_if(records.begin(), records.end(), [key](const ProfileGraphImage &r) {
            return r.profiles.front()->groupId == key;
        });
        if (longitudinal != records.end())
            std::rotate(records.begin(), longitudinal, longitudinal + 1);
        const ProfileGraphImage &main = records.front();
        const HolmvarenProfile::Ptr &first = main.profiles.front();

        QString imagePath;
        if (mOptions->orthophoto) {
            QImage overview = base.copy();
            if (!overview.isNull()) {
                const QTransform fromWorld = overviewFromWorld(*mOptions->orthophoto, overview.height());
                for (const ProfileGraphImage &record : records)
                    drawDefinitionLines(overview, fromWorld, record.profiles.front()->definitionLine);
            }
            const QString path = folder.filePath(QStringLiteral("profile_%1_dof.png").arg(first->id()));
            ReportSupport::saveImage(overview, path);
            if (!overview.isNull())
                imagePath = path;
        }

        double lowest = std::numeric_limits<double>::max();
        double highest = std::numeric_limits<double>::lowest();
        for (const HolmvarenProfile::Ptr &profile : main.profiles) {
            for (const QPointF &point : profile->points2d) {
                lowest = std::min(lowest, profile->origin.z() + point.y());
                highest = std::max(highest, profile->origin.z() + point.y());
            }
        }
        const QVector<QPointF> &line = first->definitionLine;

        const QString dofItem = QStringLiteral("SegProfileDof");
        mEngine->setValue(item, QStringLiteral("trTitle"),
                          records.size() > 1 ? tr("profile_title_with_transverse") : tr("profile_title"));
        mEngine->setValue(dofItem, QStringLiteral("imgSegProfileDof"), imagePath);
        mEngine->setValue(dofItem, QStringLiteral("trImageNotAvailable"),
                          imagePath.isEmpty() ? tr("orthophoto_not_available") : QString());
        mEngine->emitItem(dofItem);
        mEngine->setValue(item, QStringLiteral("trNames"), tr("profile_names"));
        mEngine->setValue(item, QStringLiteral("vaNames"), joinedNames(main.profiles));
        mEngine->setValue(item, QStringLiteral("trLowPoint"), tr("profile_lowest_point"));
        mEngine->setValue(item, QStringLiteral("vaLowPoint"), ReportSupport::height(lowest, handler));
        mEngine->setValue(item, QStringLiteral("trHighPoint"), tr("profile_highest_point"));
        mEngine->setValue(item, QStringLiteral("vaHighPoint"), ReportSupport::height(highest, handler));
        mEngine->setValue(item, QStringLiteral("trLength"), tr("profile_length"));
        mEngine->setValue(item, QStringLiteral("vaLength"),
                          ReportSupport::length(ProfileRenderUtility::polylineLength(line), handler));
        mEngine->setValue(item, QStringLiteral("trXzScale"), tr("profile_xy_scale"));
        // The graphs draw 20 scene units per metre both ways.
        mEngine->setValue(item, QStringLiteral("vaXzScale"), QStringLiteral("1:1"));

        const QString longHead = QStringLiteral("SegProfilePcLongHead");
        mEngine->setValue(longHead, QStringLiteral("trPointCoordDescription"),
                          tr("profile_longitudal_point_description"));
        mEngine->setValue(longHead, QStringLiteral("trPointCoordX"), tr("profile_longitudal_point_x"));
        mEngine->setValue(longHead, QStringLiteral("trPointCoordY"), tr("profile_longitudal_point_y"));
        mEngine->emitItem(longHead);
        const QString longLine = QStringLiteral("SegProfilePcLongLine");
        for (int i = 0; i < line.size(); ++i) {
            mEngine->setValue(longLine, QStringLiteral("vaPointCoordId"), QString::number(i + 1));
            mEngine->setValue(longLine, QStringLiteral("vaPointCoordX"),
                              QString::number(handler.firstValue(line[i].x(), line[i].y()), 'f', 3));
            mEngine->setValue(longLine, QStringLiteral("vaPointCoordY"),
                              QString::number(handler.secondValue(line[i].x(), line[i].y()), 'f', 3));
            mEngine->emitItem(longLine);
        }

        if (records.size() > 1) {
            const QString transHead = QStringLiteral("SegProfilePcTransHead");
            mEngine->setValue(transHead, QStringLiteral("trPcDescription"),
                              tr("profile_transverse_point_description"));
            mEngine->setValue(transHead, QStringLiteral("trPcSX"), tr("axis_start").arg(handler.axisAbbreviation(1)));
            mEngine->setValue(transHead, QStringLiteral("trPcSY"), tr("axis_start").arg(handler.axisAbbreviation(2)));
            mEngine->setValue(transHead, QStringLiteral("trPcEX"), tr("axis_end").arg(handler.axisAbbreviation(1)));
            mEngine->setValue(transHead, QStringLiteral("trPcEY"), tr("axis_end").arg(handler.axisAbbreviation(2)));
            mEngine->emitItem(transHead);
            const QString transLine = QStringLiteral("SegProfilePcTransLine");
            for (int r = 1; r < records.size(); ++r) {
                const QVector<QPointF> &cross = records[r].profiles.front()->definitionLine;
                const QPointF start = cross.isEmpty() ? QPointF() : cross.front();
                const QPointF end = cross.isEmpty() ? QPointF() : cross.back();
                mEngine->setValue(transLine, QStringLiteral("vaPcId"), joinedNames(records[r].profiles));
                mEngine->setValue(transLine, QStringLiteral("vaPcSX"),
                                  QString::number(handler.firstValue(start.x(), start.y()), 'f', 3));
                mEngine->setValue(transLine, QStringLiteral("vaPcSY"),
                                  QString::number(handler.secondValue(start.x(), start.y()), 'f', 3));
                mEngine->setValue(transLine, QStringLiteral("vaPcEX"),
                                  QString::number(handler.firstValue(end.x(), end.y()), 'f', 3));
                mEngine->setValue(transLine, QStringLiteral("vaPcEY"),
                                  QString::number(handler.secondValue(end.x(), end.y()), 'f', 3));
                mEngine->emitItem(transLine);
            }
        }

        const QString graphItem = QStringLiteral("SegProfileGraph");
        for (const ProfileGraphImage &record : records) {
            mEngine->setValue(graphItem, QStringLiteral("imgSegProfileGraph"), record.imagePath);
            mEngine->emitItem(graphItem);
        }
        mEngine->emitItem(item);
    }
}

QImage HolMeasurementsReport::orthophotoOverviewImage(const HolmvarenDOF::Ptr &orthophoto)
{
    if (!orthophoto)
        return QImage();
    const QSize size = orthophoto->imageSize();
    double cellSize = size.height() * orthophoto->resolutionY() / 1000.0;
    if (size.height() < size.width())
        cellSize = size.width() * orthophoto->resolution() / 1000.0;
    // The tiles are decoded and scaled in parallel: bound how many at once.
    std::shared_ptr<HolmvarenDOF> resized;
    tbb::task_arena arena(resampleConcurrency(*orthophoto));
    arena.execute([&] { resized = DofManipulation::dofResize(*orthophoto, cellSize); });
    const QImage image = DofManipulation::toImage(resized);
    if (image.isNull())
        return QImage();
    return image.scaled(1000, 1000, Qt::KeepAspectRatio, Qt::FastTransformation);
}

QTransform HolMeasurementsReport::overviewFromWorld(const HolmvarenDOF &orthophoto, int overviewHeight)
{
    const OrthophotoWorldInfo &info = orthophoto.worldInfo();
    const double c0 = info.scale.x();
    const double c1 = info.scale.y();
    const double c2 = info.skew.x();
    const double c3 = info.skew.y();
    const double k = double(orthophoto.imageSize().height()) / overviewHeight;
    const double ox = info.position.x() - 0.5 * std::sqrt(c0 * c0 + c2 * c2) + 0.5 * k * c0;
    const double oy = info.position.y() + 0.5 * std::sqrt(c3 * c3 + c1 * c1) + 0.5 * k * c1;
    // Inverse of (u, v) -> (k c0 u + ox, k c1 v + oy).
    return QTransform(1.0 / (k * c0), 0.0, 0.0, 1.0 / (k * c1), -ox / (k * c0), -oy / (k * c1));
}

void HolMeasurementsReport::renderProfileGraphs(const QDir &folder, const std::vector<HolmvarenProfile::Ptr> &profiles,
                                                QMultiMap<int, ProfileGraphImage> &result, const CsHandler &units)
{
    namespace PRU = ProfileRenderUtility;
    std::vector<HolmvarenProfile::Ptr> sorted;
    PRU::ProfileGroups groups;
    PRU::ProfileOffsets offsets;
    PRU::groupProfiles(profiles, sorted, groups, offsets);
    PRU::ChartLayout layout = PRU::computeChartLayout(10, sorted, sorted, offsets, units);
    if (groups.isEmpty())
        return;

    // A line is a profile id: its longitudinal profile keys the graphs of the line.
    std::map<int, HolmvarenProfile::Ptr> longitudinal;
    for (const HolmvarenProfile::Ptr &profile : profiles) {
        if (!profile->isTransverse())
            longitudinal[profile->id()] = profile;
    }
    std::map<int, int> lineKey;
    for (const HolmvarenProfile::Ptr &profile : profiles) {
        const auto found = longitudinal.find(profile->id());
        lineKey[profile->groupId] = found != longitudinal.end() ? found->second->groupId : profile->groupId;
    }

    const GraphStyle style;
    const double zmin = layout.heightMinimum;
    const double zmax = layout.heightMaximum;
    const auto &firstCloud = sorted.front()->points3d;
    const double labelBase = firstCloud ? firstCloud->origin().z : sorted.front()->origin.z();
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        const std::vector<HolmvarenProfile::Ptr> &set = group.value();
        const double length = PRU::shortestDefinitionLength(set);
        const PRU::TickRange stations = PRU::stationTicks(length, units);
        layout.chartLengths.append(length);
        layout.stationSteps.push_back(stations.step);
        layout.stationRanges.emplace_back(stations.lower, stations.upper);
        const double start = stations.lower;
        const QTransform transform(20.0, 0.0, 0.0, -20.0, -20.0 * start, 20.0 * (zmin + 1.4 * (zmax - zmin)));

        QGraphicsScene scene;
        scene.setItemIndexMethod(QGraphicsScene::NoIndex);
        QVector<QGraphicsItem *> labels;
        QVector<QGraphicsTextItem *> titles;
        QVector<QGraphicsPathItem *> lines;
        QMap<HolmvarenProfile::Ptr, QPolygonF> polygons;
        PRU::drawAxes(&scene, style.axes, transform, length, start, zmin, zmax);
        PRU::drawHeightGrid(true, &scene, style.grid, style.text, transform, labelBase, length, start, zmin, zmax,
                            layout.heightStep, 0.05f, 0.05f, 20.0f, labels, units);
        PRU::drawStationGrid(true, &scene, style.grid, style.dashed, style.text, PRU::transverseLeftDistance(set),
                             length, start, zmin, zmax, stations.step, 0.05f, 20.0f, transform, labels, units);
        PRU::drawTitle(&scene, style.text, transform, joinedNames(set), titles, start, zmax, layout.heightStep, 0.1f,
                       20.0f);
        PRU::drawProfileLines(&scene, set, transform, layout.heightOffsets, polygons, true, lines,
                              layout.profileFrames, QRectF(), false);

        const QString path =
            folder.filePath(QStringLiteral("profile_%1_%2.png").arg(set.front()->id()).arg(set.front()->groupId));
        renderScene(scene, path);
        result.insert(lineKey[group.key()], ProfileGraphImage{set, path});
    }
}
