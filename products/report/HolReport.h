#pragma once

#include "model/HolmvarenDOF.h"

#include <memory>
#include <optional>
#include <vector>

#include <QDir>
#include <QObject>
#include <QString>

class Bundle;
class CsHandler;
class HolmvarenImageSet;
class HolmvarenMeshCloud;
class HolmvarenPointCloud;
class HolmvarenProject;
class ReportTemplateEngine;

namespace Approximator {
class Proxy;
}

// The general project report, filled into ":/report/template". Built on the
// stack of a report task for one generate call (worker thread); reads the
// project and the options, which the caller keeps alive and unchanged.
class HolReport : public QObject
{
    Q_OBJECT

public:
    // What the options dialog chose.
    struct Options
    {
        // The report name ("Project name:").
        QString name;
        // Where generate saves the document.
        QString outputFolder;
        // Each may be null.
        std::shared_ptr<HolmvarenPointCloud> pointCloud;
        std::shared_ptr<HolmvarenMeshCloud> regularGridMesh;
        HolmvarenDOF::Ptr orthophoto;
        // Display units; the metre handler when null.
        std::shared_ptr<CsHandler> csHandler;
    };

    // The texts of one row of the camera table.
    struct CameraLine
    {
        QString cameraModel;
        QString resolution;
        QString focalLength;
        QString sensorSize;
        QString pixelSize;
    };

    // An oriented view's centre and its difference to the pose prior.
    struct CameraLocation
    {
        double x = 0.0;
        double y = 0.0;
        double z = 0.0;
        bool hasPrior = false;
        // Prior position minus centre; 0 without a prior.
        double dx = 0.0;
        double dy = 0.0;
        double dz = 0.0;
    };

    // A surveyed ground control point against its adjusted position.
    struct GcpError
    {
        QString name;
        // The surveyed position.
        double x = 0.0;
        double y = 0.0;
        double z = 0.0;
        // An adjusted position exists and is finite.
        bool hasEstimate = false;
        // Surveyed minus adjusted; 0 without estimate.
        double dx = 0.0;
        double dy = 0.0;
        double dz = 0.0;
        double error3d = 0.0;
        // Enabled observations of the adjusted point.
        int projections = 0;
    };

    // Reprojection errors of the tie points in pixels.
    struct ReprojectionErrors
    {
        // Observations measured (those of missing views, intrinsics or poses are skipped).
        std::size_t count = 0;
        double rms = 0.0;
        double max = 0.0;
    };

    // The engine comes from ReportTemplateEngine::create.
    HolReport(HolmvarenProject *project, Options *options, QObject *parent = nullptr);
    ~HolReport() override;

    // The frame of 9 units: template copy, compile, load, the six pages,
    // save as outputFolder/name-report.docx. With this system's engine it
    // ends at compile with std::logic_error("Not implmented").
    void generate(Approximator::Proxy &progress);

    // Page operations; folder receives the page's images.
    void pageFront(const QDir &folder);
    void pageSurveyData(const QDir &folder);
    void pageCameraLoc(const QDir &folder);
    // Fills nothing without a surveyed point.
    void pageGcPoints(const QDir &folder);
    void pageDeModel(const QDir &folder);
    void pageProcParam();

    // One line per intrinsic in id order; noData fills what is unknown.
    static std::vector<CameraLine> cameraLines(const Bundle &bundle, const QString &noData);
    // "yyyy-MM-dd" of the first view (by id) whose metadata has a valid
    // capture time; views without metadata are skipped; noData without one.
    static QString captureDate(const HolmvarenImageSet &imageSet, const QString &noData);
    static std::vector<CameraLocation> cameraLocations(const Bundle &bundle);
    static std::vector<GcpError> gcpErrors(const Bundle &bundle);
    static ReprojectionErrors reprojectionErrors(const Bundle &bundle);

private:
    // Make and model joined by a blank and trimmed; noData when empty.
    static QString cameraName(const QString &make, const QString &model, const QString &noData);
    const CsHandler &units() const;
    const Bundle &bundle() const;

    HolmvarenProject *mProject;
    Options *mOptions;
    std::unique_ptr<ReportTemplateEngine> mEngine;
};
