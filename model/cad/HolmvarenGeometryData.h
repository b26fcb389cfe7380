#pragma once

#include "core/HolmvarenRenderedObject.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QVector3D>
#include <QVector>
#include <QtGlobal>
#include <QRgb>

#include <Eigen/Core>

#include <memory>
#include <optional>
#include <set>

// The CAD drawing of a project: layers by id and value lists of texts, lines,
// circles, arcs, points and measurements. Element coordinates are floats in a
// local frame whose world position is `origin`. Lives on the GUI thread and
// has no locks; readers may read the public lists and the layer map directly,
// editors go through the operations below, which keep ids unique and every
// element on an existing layer.
class HolmvarenGeometryData : public QObject, public HolmvarenRenderedObject
{
    Q_OBJECT
    Q_INTERFACES(HolmvarenRenderedObject)

public:
    using Ptr = std::shared_ptr<HolmvarenGeometryData>;
    // Row-major 3x4 affine transform: linear part A and translation t.
    using AffineTransform = Eigen::Matrix<double, 3, 4>;

    // Identity of an element within its kind; -1 means none yet.
    struct ElementUid
    {
        virtual ~ElementUid() = default;
        qint64 uid = -1;
    };
    struct ElementLayerId
    {
        qint32 layer_id = 0;
    };
    // Unset means "by layer".
    struct ElementColor
    {
        std::optional<QRgb> color;
    };
    struct ElementLineWeight
    {
        std::optional<float> line_weight;
    };
    struct ElementFontSize
    {
        std::optional<qint32> font_size;
    };

    struct Vertex : ElementUid, ElementColor
    {
        Vertex() = default;
        explicit Vertex(const QVector3D &p) : position(p) {}
        QVector3D position;
    };

    struct AbstractPolyline : ElementUid, ElementLayerId, ElementColor, ElementLineWeight
    {
        QVector<Vertex> vertices;
        // Last vertex uid this polyline handed out.
        qint64 vertex_uid_counter = 0;
        // Kept only with at least three vertices.
        bool closed = false;

        // Increments vertex_uid_counter and returns it.
        qint64 nextVertexUid() { return ++vertex_uid_counter; }
    };

    struct Line : AbstractPolyline
    {
        Line() = default;
        // A default line with the drawing's next line uid.
        explicit Line(HolmvarenGeometryData &data);
    };

    struct Measurement : AbstractPolyline, ElementFontSize
    {
        Measurement() = default;
        explicit Measurement(HolmvarenGeometryData &data);
        float offset = 0.0f;
        bool display_azimuth = false;
        bool display_dist_2d = false;
        bool display_dist_3d = true;
        bool display_area_2d = false;
        bool display_area_3d = false;
        bool display_slope = false;
        bool display_delta_height = false;
        bool display_angle_2d = false;
        bool display_total_distance_2d = true;
        bool display_total_distance_3d = true;
    };

    struct Circle : ElementUid, ElementLayerId, ElementColor, ElementLineWeight
    {
        Circle() = default;
        explicit Circle(HolmvarenGeometryData &data);
        QVector3D center;
        float radius = 0.0f;
        // Normal of the circle's plane, not necessarily of unit length.
        QVector3D extrusion_direction{0.0f, 0.0f, 1.0f};
    };

    // An arc runs from the start angle through the mid angle to the end angle
    // (degrees, counter-clockwise about the extrusion direction).
    struct Arc : ElementUid, ElementLayerId, ElementColor, ElementLineWeight
    {
        Arc() = default;
        explicit Arc(HolmvarenGeometryData &data);
        QVector3D center;
        float radius = 0.0f;
        QVector3D extrusion_direction{0.0f, 0.0f, 1.0f};
        float start_point_angle = 0.0f;
        float mid_point_angle = 0.0f;
        float end_point_angle = 180.0f;
    };

    struct Point : ElementUid, ElementLayerId, ElementColor, ElementFontSize
    {
        Point() = default;
        explicit Point(HolmvarenGeometryData &data);
        QVector3D location;
        QString name;
        QString code;
        bool display_name = true;
        bool display_height = true;
        bool display_code = true;
    };

    // Texts come from DXF only and are not stored in the project file.
    struct Text : ElementUid, ElementLayerId, ElementColor, ElementLineWeight
    {
        Text() = default;
        explicit Text(HolmvarenGeometryData &data);
        QString text;
        QVector3D position;
        QVector3D alignment_point;
        float height = 0.0f;
        // Degrees.
        float rotation = 0.0f;
    };

    class Layer : public ElementColor, public ElementLineWeight
    {
    public:
        // The name goes through setName.
        explicit Layer(const QString &layerName = QString());
        virtual ~Layer() = default;
        Layer(const Layer &) = default;
        Layer &operator=(const Layer &) = default;

        // Stores the name trimmed, with characters unfit for layer names replaced by "_".
        void setName(const QString &layerName);

        QString name;
        bool visible = false;
        bool locked = false;
    };

    HolmvarenGeometryData();
    ~HolmvarenGeometryData() override;

    // World position of the local frame's zero.
    Eigen::Vector3d origin = Eigen::Vector3d::Zero();
    // Layer that new elements go to when their own layer id is unknown.
    qint32 selected_layer = 0;
    QMap<int, Layer> layers;
    QVector<Text> texts;
    qint64 text_uid_counter = 0;
    QVector<Line> lines;
    qint64 line_uid_counter = 0;
    QVector<Circle> circles;
    qint64 circle_uid_counter = 0;
    QVector<Arc> arcs;
    qint64 arc_uid_counter = 0;
    QVector<Point> points;
    qint64 point_uid_counter = 0;
    QVector<Measurement> measurements;
    qint64 measurement_uid_counter = 0;
    // Explicit name of the next new point; empty for none.
    QString next_point_name;

    // Construction and state.
    void initialize();
    void ensureDefaultLayer();
    bool isEmpty() const;
    // Returns the layer under id, or a default-constructed one when absent.
    Layer layer(int id) const { return layers.value(id); }
    // Gives every element of kind T (Line, Circle, Arc, Point, Measurement)
    // whose uid is -1 the next uid of its kind, in list order.
    template <class T> void assignMissingUids();

    // Local frame. Returns the shift from the frame at world position offset
    // into this drawing's frame; adopts offset (as float) as origin while the
    // origin is zero.
    Eigen::Vector3d toLocal(const Eigen::Vector3d &offset);
    Text localCopy(const Text &element, const Eigen::Vector3d &offset, int layerId);
    Line localCopy(const Line &element, const Eigen::Vector3d &offset, int layerId);
    Circle localCopy(const Circle &element, const Eigen::Vector3d &offset, int layerId);
    Arc localCopy(const Arc &element, const Eigen::Vector3d &offset, int layerId);
    Point localCopy(const Point &element, const Eigen::Vector3d &offset, int layerId);
    Measurement localCopy(const Measurement &element, const Eigen::Vector3d &offset, int layerId);

    // Editing. Offsets are the world positions of the frames the incoming
    // elements are given in; emitChange decides whether geomDataModelChanged follows.
    void addPoints(const QVector<Point> &elements, const Eigen::Vector3d &offset, bool emitChange);
    void addPoint(const Point &element, const Eigen::Vector3d &offset);
    void replacePoint(int index, const Point &element, const Eigen::Vector3d &offset, bool emitChange);
    void removePoints(const std::set<int> &indices, bool emitChange);
    void removePoint(int index, bool emitChange);

    void addLines(const QVector<Line> &elements, const Eigen::Vector3d &offset, bool emitChange);
    void addLine(const Line &element, const Eigen::Vector3d &offset);
    void replaceLine(int index, const Line &element, const Eigen::Vector3d &offset, bool emitChange);
    void removeLines(const std::set<int> &indices, bool emitChange);
    void removeLine(int index, bool emitChange);

    void addCircles(const QVector<Circle> &elements, const Eigen::Vector3d &offset, bool emitChange);
    void addCircle(const Circle &element, const Eigen::Vector3d &offset);
    void replaceCircle(int index, const Circle &element, const Eigen::Vector3d &offset, bool emitChange);
    void removeCircles(const std::set<int> &indices, bool emitChange);
    void removeCircle(int index, bool emitChange);

    void addArcs(const QVector<Arc> &elements, const Eigen::Vector3d &offset, bool emitChange);
    void addArc(const Arc &element, const Eigen::Vector3d &offset);
    void replaceArc(int index, const Arc &element, const Eigen::Vector3d &offset, bool emitChange);
    void removeArcs(const std::set<int> &indices, bool emitChange);
    void removeArc(int index, bool emitChange);

    void addMeasurements(const QVector<Measurement> &elements, const Eigen::Vector3d &offset, bool emitChange);
    void addMeasurement(const Measurement &element, const Eigen::Vector3d &offset);
    void replaceMeasurement(int index, const Measurement &element, const Eigen::Vector3d &offset,
                            bool emitChange);
    void removeMeasurements(const std::set<int> &indices, bool emitChange);
    void removeMeasurement(int index, bool emitChange);

    // Always emits geomDataModelChanged.
    void addText(const Text &element, const Eigen::Vector3d &offset);

    // Point names.
    void setNextPointName(const QString &pointName);
    // Returns the name the next point with an empty name gets.
    QString nextPointName() const;
    bool containsPointName(const QString &pointName) const;

    // Layers.
    // Returns the first id in ascending order whose layer is named name, skipping excludedId; -1 for none.
    int findLayerByName(const QString &layerName, int excludedId) const;
    // Returns a copy of layer renamed "<name> #n" while its name is taken by another layer.
    Layer uniqueLayer(const Layer &layer, int excludedId) const;
    // Stores the layer under the largest id plus one and returns that id.
    int addLayer(const Layer &layer, bool select);
    void setLayer(int id, const Layer &layer);
    void setSelectedLayer(int id);
    // Removes the layer and every element on it.
    void removeLayer(int id);
    void deleteEmptyLayers();
    // Empties the drawing; uid counters, origin and next_point_name stay.
    void deleteAllLayers();
    void reselectLayerAfterRemoval(int removedId);

    // Whole drawing.
    // Shares every list and the layer map with other until either side writes.
    void copyFrom(const HolmvarenGeometryData &other);
    static Ptr clone(const HolmvarenGeometryData &other);
    // Re-expresses every element through the world transform and moves the origin.
    void transform(const AffineTransform &transformation);
    void applyTransform(const AffineTransform &transformation, const Eigen::Vector3d &newOrigin);
    // Box of the elements on visible layers in local coordinates; returns its centre.
    Eigen::Vector3d localBounds(Eigen::Vector3d &minimum, Eigen::Vector3d &maximum) const;

    void notifyNameChanged() override;
    void notifyRenderChanged() override;

signals:
    // Every emitter passes false.
    void geomDataModelChanged(bool unused = false);
    void geomDataRenderedChanged(bool unused = false);

private:
    template <class T> QVector<T> &listOf();
    template <class T> const QVector<T> &listOf() const;
    template <class T> qint64 &counterOf();
    template <class T> void addElements(const QVector<T> &elements, const Eigen::Vector3d &offset);
    template <class T> void replaceElement(int index, const T &element, const Eigen::Vector3d &offset);
    template <class T> void removeElements(const std::set<int> &indices);
    template <class T> qint64 nextUid() { return ++counterOf<T>(); }
};
