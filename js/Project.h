#pragma once

#include "crs/CsHandler.h"
#include "js/RawObject.h"

#include <QJSEngine>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

struct HolBundleAdjustmentOptions;
class DenseReconstructionOptionsNURVO;
class HolmvarenContourLines;
class HolmvarenDOF;
class HolmvarenMesh;
class HolmvarenMeshCloud;
class HolmvarenPointCloud;
class HolmvarenProfile;
class HolmvarenImageSet;
class HolmvarenProject;
class HolmvarenVolume;
class SurfaceReconstruction;
namespace Approximator {
class Proxy;
}

namespace Holmvaren::js {

class ContourLines;
class DigitalSurfaceModel;
class ImageData;
class Mesh;
class Orthophoto;
class PointCloud;
class Profile;
class TelemetryData;
class Volume;

// The global project of scripts. Keeps one record per image and per
// telemetry prior in step with the project through its change signals (a
// record stays the same object while its view, and for telemetry its pose
// prior, stays; only the records of views that left are deleted), and one
// wrapper per data object, which keeps its identity while its object stays
// in the project. Records and wrappers are its children;
// the script engine never collects them.
// Used on the script's thread only; the project must outlive it.
class Project : public QObject, public RawObject<HolmvarenProject>
{
    Q_OBJECT
    Q_PROPERTY(QJSValue images READ getImages)
    Q_PROPERTY(QJSValue pointClouds READ getPointClouds)
    Q_PROPERTY(QJSValue digitalSurfaceModels READ getDigitalSurfaceModels)
    Q_PROPERTY(QJSValue meshes READ getMeshes)
    Q_PROPERTY(QJSValue orthophotos READ getOrthophotos)
    Q_PROPERTY(QJSValue profiles READ getProfiles)
    Q_PROPERTY(QJSValue contours READ getContours)
    Q_PROPERTY(QJSValue volumes READ getVolumes)
    Q_PROPERTY(QJSValue workingDirectory READ getWorkingDirectory)
    Q_PROPERTY(QJSValue path READ getProjectPath)

public:
    Project(const std::shared_ptr<HolmvarenProject> &project, QObject *parent);
    ~Project() override;

    // Axes and units of the project CRS, for loads and saves.
    CsHandler &coordinateHandler() { return mCoordinateHandler; }

    // Runs one alignment of the image set; failures throw.
    using AlignmentRunner = std::function<void(const std::shared_ptr<HolmvarenImageSet> &imageSet,
                                               const HolBundleAdjustmentOptions &options, Approximator::Proxy &proxy)>;
    // Replaces the alignment driver of bundleAdjustment (tests); an empty
    // runner restores the program's driver.
    void setAlignmentRunner(AlignmentRunner runner);
    // Runs the dense road (depth maps with the first proxy, reconstruction
    // with the second), adds the cloud to the project and returns it; failures throw.
    using DenseRunner = std::function<std::shared_ptr<HolmvarenPointCloud>(
        HolmvarenProject &project, std::shared_ptr<DenseReconstructionOptionsNURVO> options,
        Approximator::Proxy &depthmapProxy, Approximator::Proxy &reconstructionProxy)>;
    // Replaces the dense road of denseReconstruction (tests); an empty runner
    // restores the program's.
    void setDenseRunner(DenseRunner runner);
    // Runs the surface road for a filled job and dense options (configuration
    // check, depth maps, fusion, depth-map folder removal) and returns the
    // mesh; failures throw.
    using SurfaceRunner = std::function<std::shared_ptr<HolmvarenMesh>(
        SurfaceReconstruction &job, std::shared_ptr<DenseReconstructionOptionsNURVO> dense)>;
    // Replaces the surface road of surfaceReconstruction (tests); an empty
    // runner restores the program's.
    void setSurfaceRunner(SurfaceRunner runner);

    // The wrapper of a project object, or null when it has none.
    PointCloud *getFromRawData(const std::shared_ptr<HolmvarenPointCloud> &pointCloud) const;
    DigitalSurfaceModel *getFromRawData(const std::shared_ptr<HolmvarenMeshCloud> &model) const;
    Mesh *getFromRawData(const std::shared_ptr<HolmvarenMesh> &mesh) const;
    Orthophoto *getFromRawData(const std::shared_ptr<HolmvarenDOF> &orthophoto) const;
    Profile *getFromRawData(const std::shared_ptr<HolmvarenProfile> &profile) const;
    ContourLines *getFromRawData(const std::shared_ptr<HolmvarenContourLines> &contours) const;
    Volume *getFromRawData(const std::shared_ptr<HolmvarenVolume> &volume) const;

public slots:
    // Replaces the images by the JPEG files of the folder dir, which becomes
    // the working directory.
    void loadImages(const QString &dir);
    QJSValue getImages();
    // The record of the view id, or undefined.
    QJSValue getImage(int id);
    // The current directory; undefined when it is the program's own folder.
    QJSValue getWorkingDirectory();
    // Undefined while the project has no path.
    QJSValue getProjectPath();
    // A new CoordinateReferenceSystem of the project CRS (invalid without one).
    QJSValue getCoordinateSystem();
    // Sets the project CRS once, to a projected CRS (or a compound one whose
    // horizontal part is projected); a number is taken as an EPSG code.
    void setCoordinateSystem(const QJSValue &crs);
    // Imports the images' telemetry as pose priors, converted from the CRS
    // of options.coordinateSystem (a CoordinateReferenceSystem or an EPSG
    // code; WGS 84 when absent) to the project CRS, which must be set.
    // TelemetryFormat.Exif reads the images' own metadata; Custom reads the
    // delimited text file options.path ("delimiter", "columns": an array of
    // TelemetryColumnType, optional "consecutiveDelimitersAsOne"). Returns
    // the ImportStatus; Error (1) for another format or Custom options of
    // the wrong types, 0 after raising an error.
    int loadTelemetry(int format, const QJSValue &options);
    int loadTelemetry(int format);
    QJSValue getTelemetry();
    // The telemetry record of the view id, or undefined.
    QJSValue getTelemetry(int id);
    // Adds the cloud of the file (format by suffix, coordinates in the
    // project CRS) and returns its wrapper. Unreadable files are Errors.
    QJSValue loadPointCloud(const QString &path);
    QJSValue getPointClouds();
    // The surface models of the project's mesh list, in its order.
    QJSValue getDigitalSurfaceModels();
    // The meshes that are not surface models, in project order.
    QJSValue getMeshes();
    // Adds the orthophoto of the image file (JPEG, TIFF or PNG with its
    // georeference) and returns its wrapper. Unreadable files are Errors.
    QJSValue loadOrthophoto(const QString &path);
    QJSValue getOrthophotos();
    // The main profiles, in project order; transverse ones hang off them.
    QJSValue getProfiles();
    QJSValue getContours();
    QJSValue getVolumes();
    // Adds one cloud of the points of point_clouds (an array of PointCloud
    // wrappers, in order) and returns its wrapper; the inputs stay.
    QJSValue mergePointClouds(const QJSValue &point_clouds);
    // Adds the regular-grid surface model of point_cloud, named like it, and
    // returns its wrapper. Options: "cellSize" (> 0, default 1), "smoothing"
    // (median radius in cells, >= 0, default 1), "fill" (a FillHoleMode,
    // default INNER). A failed calculation is an Error and adds nothing.
    QJSValue calculateDigitalSurfaceModel(Holmvaren::js::PointCloud *point_cloud, const QJSValue &options);
    // Adds the traditional orthophoto of the aligned photographs over
    // digital_surface_model (a DigitalSurfaceModel) and returns its wrapper.
    // Option "resolution": pixels per metre (finite, > 0, at least one pixel
    // per cell after rounding); by default the pixel size the photographs'
    // ground resolution proposes. A failed calculation is an Error and adds nothing.
    QJSValue calculateTraditionalOrthophoto(const QJSValue &digital_surface_model, const QJSValue &options);
    QJSValue calculateTraditionalOrthophoto(const QJSValue &digital_surface_model);
    // Adds the true orthophoto of input (a Mesh or a DigitalSurfaceModel),
    // drawn off-screen with OpenGL on this thread, and returns its wrapper.
    // Options: "resolution" (pixels per metre, required, finite, > 0),
    // "maxTileSize" (>= 1, fraction dropped, at most 16384 kept),
    // "groundOrthophoto" (keep the lowest surface, default false). Without a
    // usable OpenGL, or when the calculation fails, an Error; nothing is added.
    QJSValue calculateTrueOrthophoto(const QJSValue &input, const QJSValue &options);
    QJSValue calculateTrueOrthophoto(const QJSValue &input);
    // Adds the contour lines of the surface model at every whole multiple of
    // equidistance (finite, > 0) and returns their wrapper. A failed
    // calculation is an Error and adds nothing.
    QJSValue calculateContours(Holmvaren::js::DigitalSurfaceModel *digital_surface_model, double equidistance);
    // Adds the profiles of point_cloud (a PointCloud or an array of them)
    // along definitionLine (an array of at least two Vector2) and returns
    // the main profile (for an array: an array of the main profiles, in
    // cloud order). Options: "pointsDistance" (> 0, default 0.1),
    // "segmentLength" (>= 0, default 0.3), "transverse" (default false),
    // "transverseDistance" (> 0, default 10), "transverseLength" (a number
    // for both sides or {left, right}, >= 0, default 50).
    QJSValue calculateProfile(const QJSValue &point_cloud, const QJSValue &definitionLine, const QJSValue &options);
    QJSValue calculateProfile(const QJSValue &point_cloud, const QJSValue &definitionLine);
    // Adds the volumes between first (the reference; none: generated from
    // second over the perimeter) and second inside perimeter (an array of
    // Vector2) and returns the volume when there is exactly one.
    QJSValue calculateVolume(Holmvaren::js::DigitalSurfaceModel *first, Holmvaren::js::DigitalSurfaceModel *second,
                             const QJSValue &perimeter);
    // calculateVolume with a reference generated from digital_surface_model.
    QJSValue calculateVolume(Holmvaren::js::DigitalSurfaceModel *digital_surface_model, const QJSValue &perimeter);
    // Adds the screened Poisson mesh of point_cloud (which needs normals),
    // named like it, and returns its wrapper. Options: "level" (a
    // MeshReconstructionLevel, default High), "maxTriangles" (a number >= 0;
    // the mesh is then simplified to at most its integer part). A failed
    // calculation is an Error and adds nothing.
    QJSValue calculateMesh(Holmvaren::js::PointCloud *point_cloud, const QJSValue &options);
    // Aligns the images with the options "mode", "pairSelection",
    // "flyHeight", "maxFeatures", "maxThreads", "featuresLevel" (never
    // oriented by telemetry) and returns a new JsBundle of the result. Bad
    // options raise before anything runs; a failed run leaves the bundle.
    QJSValue bundleAdjustment(const QJSValue &options);
    QJSValue bundleAdjustment();
    // Adjusts the aligned block to ground control points and writes the
    // result into the project; returns a new JsBundle, or undefined when the
    // adjustment failed (the project is then unchanged). ground_control_points:
    // the path of a text file (name easting northing elevation, white space
    // between) or an object of Vector3 or GroundControlPoint values by name;
    // detections: the path of a ";"-separated file (GCP name, image name, x,
    // y, enabled) or an object {GCP name: {image name: Vector2}}. Option
    // "coordinateSystem" (a CoordinateReferenceSystem or an EPSG code): the
    // CRS of the GCPs, converted to the project CRS as a file's are; without
    // it the GCPs are local coordinates and the bundle becomes local.
    QJSValue georeferenceWithGroundControlPoints(const QJSValue &ground_control_points, const QJSValue &detections,
                                                 const QJSValue &options);
    QJSValue georeferenceWithGroundControlPoints(const QJSValue &ground_control_points, const QJSValue &detections);
    // Adjusts the aligned block to its telemetry and writes the result into
    // the project; returns a new JsBundle, or undefined when there was
    // nothing to adjust or the adjustment failed (the project is unchanged).
    QJSValue georeferenceWithTelemetry();
    // Computes a dense cloud from the aligned images, adds it and returns its
    // wrapper. Options, read in this order: "device" (a Device; both take the
    // in-house road, CPU without graphics cards), "level" (a
    // ReconstructionLevel, default High), for CPU "maxThreads" (>= 1), for GPU
    // "fusionMinPoints" (>= 0), "fusionMaxReprojectionError",
    // "fusionMaxAngleError" (radians), "fusionMaxColorError",
    // "spatialDispersion", "colorDispersion" (carried, unused). A failed stage
    // is an Error and adds nothing.
    QJSValue denseReconstruction(const QJSValue &options);
    QJSValue denseReconstruction();
    // Computes depth maps of the aligned images (option "level", a
    // ReconstructionLevel, default High), fuses them into a mesh with the
    // adaptive mesh fusion, adds it and returns its wrapper. The fusion's
    // settings are keys of the same names (numbers range-checked); the
    // configuration is checked before the depth maps. Errors are script Errors.
    QJSValue surfaceReconstruction(const QJSValue &options = QJSValue());
    // Writes undistorted pinhole copies of the oriented views' images below
    // path (relative to the current directory), never over a source image
    // nor outside path. Options "normalize_principal_point",
    // "normalize_pose_motion" (booleans).
    void exportUndistortedImages(const QString &path, const QJSValue &options);
    void exportUndistortedImages(const QString &path);
    // Writes the project to its path.
    void save();
    // Makes path the project's path, then writes it there.
    void save(const QString &path);

private:
    void connectImageSet();
    void connectDataObjects();
    void refreshCoordinateHandler();
    void refreshImages();
    void refreshPointClouds();
    void refreshDigitalSurfaceModels();
    void refreshMeshes();
    void refreshOrthophotos();
    void refreshProfiles();
    void refreshContours();
    void refreshVolumes();
    // The engine's value of wrapper: null for none.
    QJSValue wrap(QObject *wrapper);
    // Raises the error in the script and returns undefined.
    QJSValue raiseError(QJSValue::ErrorType type, const QString &message);
    // A new script-owned JsBundle over the image set's bundle.
    QJSValue newBundleValue();

    CsHandler mCoordinateHandler;
    AlignmentRunner mAlignmentRunner;
    DenseRunner mDenseRunner;
    SurfaceRunner mSurfaceRunner;
    std::map<std::uint64_t, ImageData *> mImages;
    std::map<std::uint64_t, TelemetryData *> mTelemetry;
    QList<PointCloud *> mPointClouds;
    QList<DigitalSurfaceModel *> mDigitalSurfaceModels;
    QList<Mesh *> mMeshes;
    QList<Orthophoto *> mOrthophotos;
    // Main and transverse profiles together.
    QList<Profile *> mProfiles;
    QList<ContourLines *> mContours;
    QList<Volume *> mVolumes;
};

// A new script array of engine's wrappers of objects, in order.
template <typename Container>
QJSValue toScriptArray(QJSEngine &engine, const Container &objects)
{
    QJSValue array = engine.newArray(static_cast<uint>(objects.size()));
    quint32 i = 0;
    for (QObject *object : objects)
        array.setProperty(i++, engine.newQObject(object));
    return array;
}

} // namespace Holmvaren::js
