// Runs the item operations of both reports on a saved project with an
// engine that writes what it is given, for checking the reports without a
// DOCX writer:
//
//   korvenda_report_dump PROJECT.Kvp OUTDIR
//
// OUTDIR receives the images of the items and "general.json" and
// "measurements.json": the emitted items in order, each {"item": name,
// "fields": {field: value}}. The measurement report takes every volume and
// profile of the project and its first orthophoto; the general report the
// first point cloud, the first regular grid mesh and the first orthophoto.
// Exits with 1 when the project cannot be read or an item fails.
#include "core/Approximator.h"
#include "crs/CsHandler.h"
#include "crs/HolmvarenCRS.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenProject.h"
#include "products/report/HolMeasurementsReport.h"
#include "products/report/HolReport.h"
#include "products/report/ReportTemplateEngine.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTranslator>

#include <cstdio>
#include <exception>
#include <map>

namespace {

// Collects the fields set since an item's last emission and appends the
// item with them when it is emitted.
class JsonEngine : public ReportTemplateEngine
{
public:
    explicit JsonEngine(QJsonArray *items) : mItems(items) {}
    void compile(const QString &, const QString &) override {}
    void load(const QString &) override {}
    void setValue(const QString &item, const QString &field, const QString &value) override
    {
        mPending[item].insert(field, value);
    }
    void emitItem(const QString &item) override
    {
        mItems->append(QJsonObject{{"item", item}, {"fields", mPending[item]}});
        mPending.erase(item);
    }
    void save(const QString &) override {}

private:
    QJsonArray *mItems;
    std::map<QString, QJsonObject> mPending;
};

bool writeJson(const QString &path, const QJsonArray &items)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(items).toJson()) > 0 && file.flush();
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTranslator english;
    if (english.load(QStringLiteral(":/translations/i18n_en.qm")))
        QCoreApplication::installTranslator(&english);
    if (argc != 3) {
        std::fprintf(stderr, "usage: korvenda_report_dump PROJECT.Kvp OUTDIR\n");
        return 2;
    }
    const QString projectPath = QString::fromLocal8Bit(argv[1]);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "%s: cannot make the folder\n", argv[2]);
        return 1;
    }
    try {
        Approximator::Run run;
        const HolmvarenProject::Ptr project = HolmvarenProject::load(projectPath, &run.root());
        if (!project) {
            std::fprintf(stderr, "%s: not a project file\n", argv[1]);
            return 1;
        }
        const auto units = std::make_shared<CsHandler>(*project->coordinateSystem(), CsHandler::defaultHandler());
        const std::vector<HolmvarenDOF::Ptr> dofs = project->dofs();
        QJsonArray items;
        ReportTemplateEngine::setFactory([&items] { return std::make_unique<JsonEngine>(&items); });

        HolMeasurementsReport::Options measurementOptions;
        measurementOptions.name = project->name();
        measurementOptions.csHandler = units;
        measurementOptions.orthophoto = dofs.empty() ? nullptr : dofs.front();
        measurementOptions.volumes = project->volumes();
        measurementOptions.profiles = project->profiles();
        HolMeasurementsReport measurements(project.get(), &measurementOptions);
        QFile::remove(out.filePath(QStringLiteral("seg-header-logo.png")));
        measurements.segHeader(out);
        measurements.segVolume(out);
        measurements.segProfile(out);
        if (!writeJson(out.filePath(QStringLiteral("measurements.json")), items))
            throw std::runtime_error("cannot write measurements.json");

        items = QJsonArray();
        HolReport::Options generalOptions;
        generalOptions.name = project->name();
        generalOptions.csHandler = units;
        generalOptions.orthophoto = measurementOptions.orthophoto;
        if (!project->pointClouds().empty())
            generalOptions.pointCloud = project->pointClouds().front();
        for (const HolmvarenMesh::Ptr &mesh : project->meshes()) {
            if (auto grid = std::dynamic_pointer_cast<HolmvarenMeshCloud>(mesh)) {
                generalOptions.regularGridMesh = grid;
                break;
            }
        }
        HolReport general(project.get(), &generalOptions);
        QFile::remove(out.filePath(QStringLiteral("pages-front-logo.png")));
        general.pageFront(out);
        general.pageSurveyData(out);
        general.pageCameraLoc(out);
        general.pageGcPoints(out);
        general.pageDeModel(out);
        general.pageProcParam();
        if (!writeJson(out.filePath(QStringLiteral("general.json")), items))
            throw std::runtime_error("cannot write general.json");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
        return 1;
    }
    return 0;
}
