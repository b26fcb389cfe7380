#pragma once

#include "model/HolDsmCalculation.h"
#include "model/HolmvarenMeshCloud.h"
#include "model/HolmvarenPointCloud.h"

#include <QObject>
#include <QSet>
#include <QVector>

#include <memory>

#include <Eigen/Core>

namespace Approximator {
class Proxy;
}

// One interactive ground classification of a point cloud: the first pass
// builds a DSM of the visible classes, fits a local plane to every cell and
// joins cells with agreeing planes into labelled components; the user picks
// components as terrain (the selection operations set the points' selection
// flags); the second pass adds the regions that lie low over a terrain model
// interpolated under the rest; apply writes class 2 ("Ground") for the
// selected points of visible classes and 1 ("Unassigned") for the others.
//
// Threads: the passes run on one worker thread, the selection operations on
// the GUI thread, never at the same time; the object takes no lock. Texts
// are translated in the context "HolClassification".
//
// Grid rules: cell size s from the DSM options (float), arithmetic in long
// double; row r runs along y, column c along x; the cell coordinates of
// (r, c) are (u, v) = (r s, c s) relative to the DSM's origin, u first.
class Classification : public QObject
{
    Q_OBJECT

public:
    // Lengths in the cloud's units (metres by default), angles in radians.
    struct Options
    {
        using Ptr = std::shared_ptr<Options>;

        // Settings of the DSM of the first pass; its cell size is the grid's s.
        HolDsmCalculation::Options::Ptr dsmOptions = std::make_shared<HolDsmCalculation::Options>();
        // Half-size, in cells, of the window of a cell's plane fit (wizard: fixed).
        int planeRadius = 1;
        // Number of nearest window cells with a height in a plane fit.
        int planeNeighbours = 9;
        // Largest distance of a neighbour cell's point from a cell's plane for
        // the two to join ("Terrain elevation:", wizard 0.01 to 10).
        double pointPlaneDist = 0.05;
        // Largest angle between two cells' plane normals for the two to join
        // ("Terrain slope:", wizard 0.01 to 90 degrees).
        double normalAngle = 0.3141592653589793;
        // Largest average height of a region over the terrain model for the
        // second pass to add it ("Minimal height:", wizard 0.1 to 10).
        double terrainDistThreshold = 0.5;
        // Whether the second pass selects the points in a band around the terrain model.
        bool smoothing = true;
        // Edited by the wizard as a whole number 0 to 10; no pass reads it.
        double smoothingFactor = 1.0;
        // Upper bound of that band over the terrain model; the band reaches
        // 50 times as far below (wizard 0.01 to 1).
        double smoothingMaxDistance = 0.05;
    };

    // An optional plane nx u + ny v + nz h + d = 0 over the cell coordinates
    // (u, v) and the height h; a valid plane has nz >= 0 and a unit normal,
    // or the zero normal and d = 0 when the fitted normal was horizontal.
    struct CellPlane
    {
        bool valid = false;
        double nx = 0.0;
        double ny = 0.0;
        double nz = 0.0;
        double d = 0.0;
    };
    // Rows of columns of planes.
    using Planes = QVector<QVector<CellPlane>>;

    // Marker of a terrain label in the second pass's label grid.
    static constexpr int TerrainMarker = -1000;
    // Class codes written by apply.
    static constexpr HolmvarenPointCloud::Code UnassignedCode = 1;
    static constexpr HolmvarenPointCloud::Code GroundCode = 2;

    Classification();
    ~Classification() override;

    // Both come before the first pass; the cloud must stay valid (and keep its
    // points) while the object uses it.
    void setPointCloud(const HolmvarenPointCloud::Ptr &cloud) { mPointCloud = cloud; }
    const HolmvarenPointCloud::Ptr &pointCloud() const { return mPointCloud; }
    void setOptions(const Options::Ptr &options) { mOptions = options; }
    Options::Ptr &options() { return mOptions; }
    // The label of the largest component of the last first pass; -1 before a
    // first pass and after one that found no component.
    int defaultComponent() const { return mDefaultComponent; }

    // The grids of the last first pass: the DSM (null before), one plane and
    // one label per DSM cell (0: no component).
    const HolmvarenMeshCloud::Ptr &dsm() const { return mDsm; }
    // Replaces the DSM whose grid the planes, labels and selections follow;
    // the first pass sets it. Planes and labels are left as they are.
    void setDsm(const HolmvarenMeshCloud::Ptr &dsm) { mDsm = dsm; }
    Planes &planes() { return mPlanes; }
    const Planes &planes() const { return mPlanes; }
    Eigen::MatrixXi &labels() { return mLabels; }
    const Eigen::MatrixXi &labels() const { return mLabels; }
    // The labels picked as terrain.
    const QSet<int> &selectedComponents() const { return mSelectedComponents; }

    // First pass: DSM of the visible classes (the DSM options take the cloud
    // and those classes), planes, components. Empties the picked labels but
    // leaves the points' selection flags; returns the (empty) picked set.
    // Throws the progress's stop error and the DSM calculation's failures
    // (what was replaced before a failure stays replaced), std::logic_error
    // without a cloud or options.
    QSet<int> classifyFirst(Approximator::Proxy &proxy);
    // Fits the planes of the DSM's grid; std::logic_error without a DSM.
    void getPlanes(Approximator::Proxy &proxy);
    // Fits one plane per cell of heights into planes (resized to its rows
    // and columns): to the nearest planeNeighbours window cells that have a
    // height, each once; a cell without height, or with fewer than three
    // such cells, gets no valid plane.
    void getPlanes(const HolmvarenMeshCloud::HeightGrid &heights, Planes &planes, Approximator::Proxy &proxy) const;
    // Window (rows and columns within planeRadius of (row, column), clipped
    // to the grid): U and V hold the cells' coordinates and Z their heights;
    // all three hold NaN where a cell has no height.
    QVector<Eigen::MatrixXd> cellNeighbourhood(const HolmvarenMeshCloud::HeightGrid &heights, int row,
                                               int column) const;
    // Covariance of the planeNeighbours window cells nearest by distances
    // (a window matrix; NaN counts as infinity, picked entries become
    // infinity); only finite entries are picked, each once. Returns an empty
    // matrix when fewer than three cells were picked.
    Eigen::MatrixXd neighbourCovariance(Eigen::MatrixXd &distances, const Eigen::MatrixXd &u, const Eigen::MatrixXd &v,
                                        const Eigen::MatrixXd &z) const;
    // The cell coordinates (u, v) of (row, column).
    void cellCoordinates(int row, int column, double &u, double &v) const;
    // Joins neighbouring cells with valid, agreeing planes into components
    // and writes labels; returns the labels of the up to ten largest
    // components, smallest first (equal sizes in label order). Throws
    // std::logic_error without a DSM or with planes of another grid size.
    QVector<int> getConnComponents(Approximator::Proxy &proxy);

    // Second pass: interpolates a terrain model under every cell outside the
    // picked components, adds the regions whose average height over it is
    // below terrainDistThreshold, and, with smoothing, selects exactly the
    // points of visible classes in the band (-50 m, m) around the model (m:
    // smoothingMaxDistance). Returns the picked set (labels are only added).
    // An empty picked set returns at once. Throws the progress's stop error,
    // and std::logic_error without a first pass (a DSM and labels of its size).
    QSet<int> classifySecond(Approximator::Proxy &proxy);

    // Picks label (or drops it when picked) and sets (clears) the selection
    // flag of the points of visible classes in its cells; emits
    // cloudModelChanged(ChangeLabels). Before a first pass every point lies
    // outside the grid; without a cloud only the picked set changes.
    void toggleComponent(int label);
    // toggleComponent with the label of the cell of the world position
    // (x, y) minus the offset; a position outside the grid changes nothing.
    void toggleComponentAt(double x, double y, double offsetX, double offsetY);
    // Picks every label of components and sets the selection flag of the
    // points of visible classes in their cells to selected; emits
    // cloudModelChanged(ChangeLabels) even for an empty set.
    void selectComponents(const QSet<int> &components, bool selected);
    // Clears the selection of the points of visible classes and the picked set.
    void resetSelection();
    // Writes class 2 to the selected and class 1 to the unselected points of
    // visible classes (classes 1 and 2 are added visible and unnamed when
    // missing); hidden classes and the selection flags stay.
    void apply();

private:
    // Cell size of the DSM options in extended precision.
    long double cellSize() const;
    // Calls visit(point, label) for every live point of a visible class whose
    // cell lies in the label grid, in parallel over contiguous index blocks
    // (one per thread); visit may write only its own point.
    template <typename Visit>
    void forEachLabelledPoint(Visit &&visit);

    HolmvarenPointCloud::Ptr mPointCloud;
    HolmvarenMeshCloud::Ptr mDsm;
    Options::Ptr mOptions;
    Planes mPlanes;
    Eigen::MatrixXi mLabels;
    QSet<int> mSelectedComponents;
    int mDefaultComponent = -1;
};
