#pragma once

#include "model/HolmvarenDOF.h"
#include "model/HolmvarenProfile.h"
#include "model/HolmvarenVolume.h"

#include <memory>
#include <vector>

#include <QDir>
#include <QImage>
#include <QMultiMap>
#include <QObject>
#include <QString>
#include <QTransform>

class CsHandler;
class HolmvarenProject;
class ReportTemplateEngine;

namespace Approximator {
class Proxy;
}

// The measurement report of chosen volumes and profiles, filled into
// ":/report/template-measurements". Built on the stack of a report task for
// one generate call (worker thread); reads the project and the options,
// which the caller keeps alive and unchanged meanwhile.
class HolMeasurementsReport : public QObject
{
    Q_OBJECT

public:
    // What the options dialog chose.
    struct Options
    {
        QString name;
        // Where generate saves the document.
        QString outputFolder;
        // Display units; the metre handler when null.
        std::shared_ptr<CsHandler> csHandler;
        // Null when none was chosen.
        HolmvarenDOF::Ptr orthophoto;
        // The ticked volumes in dialog order.
        std::vector<HolmvarenVolume::Ptr> volumes;
        std::vector<HolmvarenProfile::Ptr> profiles;
    };

    // One graph image: the profiles of one groupId and the PNG drawn of them.
    struct ProfileGraphImage
    {
        std::vector<HolmvarenProfile::Ptr> profiles;
        QString imagePath;
    };

    // The engine comes from ReportTemplateEngine::create.
    HolMeasurementsReport(HolmvarenProject *project, Options *options, QObject *parent = nullptr);
    ~HolMeasurementsReport() override;

    // The frame of 6 units: template copy, compile, load, the three items,
    // save as outputFolder/name-measurements.docx. With this system's engine
    // it ends at compile with std::logic_error("Not implmented").
    void generate(Approximator::Proxy &progress);

    // The logo (folder/"seg-header-logo.png") and the program's name and version.
    void segHeader(const QDir &folder);
    // One "SegVolume" per chosen volume, with folder/"volume_<i>_dof.png"
    // when an orthophoto was chosen. Throws std::runtime_error naming an
    // image that cannot be written.
    void segVolume(const QDir &folder);
    // One "SegProfile" per profile line (profile id), with the line overview
    // folder/"profile_<id>_dof.png" and the graphs of renderProfileGraphs.
    void segProfile(const QDir &folder);

    // The orthophoto resampled so that its longer side has about 1000
    // pixels, fitted into 1000 x 1000; null when it renders to nothing.
    static QImage orthophotoOverviewImage(const HolmvarenDOF::Ptr &orthophoto);
    // Maps world x, y to the pixels of an overview of overviewHeight rows.
    static QTransform overviewFromWorld(const HolmvarenDOF &orthophoto, int overviewHeight);
    // Draws one graph per groupId of profiles that have points into
    // folder/"profile_<id>_<groupId>.png" and files it under the groupId of
    // the line's longitudinal profile (its own without one). Throws
    // std::runtime_error naming a graph that cannot be written.
    static void renderProfileGraphs(const QDir &folder, const std::vector<HolmvarenProfile::Ptr> &profiles,
                                    QMultiMap<int, ProfileGraphImage> &result, const CsHandler &units);

private:
    const CsHandler &units() const;

    HolmvarenProject *mProject;
    Options *mOptions;
    std::unique_ptr<ReportTemplateEngine> mEngine;
};
