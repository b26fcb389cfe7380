#pragma once

#include <QByteArray>
#include <QString>

#include <Eigen/Core>

#include <cstdint>
#include <optional>
#include <vector>

class QIODevice;

// Writes ASCII DXF drawings of release R2000 ("AC1015"): a fixed skeleton of
// header, tables and blocks, the entities in the order requested, and the
// objects section. Reals have 9 decimals; strings are escaped to ASCII.
// Order of calls: writeHeader once, entities, finish (also run by the
// destructor). Output collects in a buffer that goes to the device in large
// writes; failed() tells whether any write was refused.
class DxfWriter
{
public:
    using Point = Eigen::Vector3d;
    // A 24-bit RGB true colour; unset leaves the colour to the layer.
    using Color = std::optional<std::uint32_t>;
    using Weight = std::optional<float>;

    struct Layer
    {
        QString name;
        std::optional<std::uint8_t> colorIndex;
        std::optional<std::uint32_t> trueColor;
        std::optional<float> lineWeight;
        bool visible = true;
        bool locked = false;
        bool referenced = true;
    };

    struct ImageDefinition
    {
        QString imageHandle, definitionHandle, reactorHandle;
        QString name, fileName;
        std::uint32_t width = 0, height = 0;
        double pixelWidth = 0, pixelHeight = 0;
    };

    // The device is the caller's, open for writing.
    explicit DxfWriter(QIODevice *device);
    // Writes into the string.
    explicit DxfWriter(QString *text);
    ~DxfWriter();
    DxfWriter(const DxfWriter &) = delete;
    DxfWriter &operator=(const DxfWriter &) = delete;

    // Everything up to the opening of ENTITIES; later calls do nothing.
    void writeHeader(const std::vector<Layer> &layers);
    // The five layers of the profile and contour drawings.
    void setupLayers();

    bool writePolyline3d(const QString &layer, Color color, Weight weight, bool closed,
                         const std::vector<Point> &points);
    bool writeCircle(const QString &layer, Color color, Weight weight, const Point &centre, const Point &normal,
                     float radius);
    bool writeArc(const QString &layer, Color color, Weight weight, const Point &centre, const Point &normal,
                  double radius, double startAngle, double endAngle);
    bool writeText(const QString &layer, Color color, Weight weight, const Point &position, float height,
                   float rotation, const QString &text);
    bool writeText(const QString &layer, Color color, const Point &position, const QString &text, float height,
                   float rotation);
    bool writePoint(const QString &layer, Color color, const Point &position);
    bool writeLine(const QString &layer, bool dashed, double x1, double y1, double x2, double y2, float thickness);
    bool writeAlignedText(const QString &text, const QString &layer, unsigned horizontal, unsigned vertical, double x,
                          double y, double z, float thickness, float height, float rotation);
    bool writeMarkerCircle(const QString &layer, unsigned colorNumber, float radius, double x, double y, double z,
                           float thickness);
    bool writeImage(const QString &layer, const Point &insertion, const Point &u, const Point &v, const QString &name,
                    const QString &fileName, std::uint32_t width, std::uint32_t height, double pixelWidth,
                    double pixelHeight);

    // Group helpers for callers that write further entity kinds.
    void writeHandle();
    void writeHandle(const QString &handle);
    void writeString(int code, const QString &text);
    QString nextHandle();
    void writeCoordinates(int code, const Point &p);
    void writeIntegerPair(int code1, long long v1, int code2, long long v2);
    void writeRealPair(int code1, double v1, int code2, double v2);
    void writeInteger(int code, long long value);
    void writeReal(int code, double value);
    // The head of a POLYLINE whose thickness (39, 0) precedes its subclass
    // ("AcDb3dPolyline" or "AcDb2dPolyline"), at elevation, with flags 70.
    void writeThickPolylineHead(const QString &layer, const char *subclass, double elevation, int flags);
    // The groups of a VERTEX up to its coordinates; subclass such as "AcDb2dVertex".
    void writeVertexHead(const QString &layer, const char *subclass);
    void writeSeqEnd();
    // A fixed keyword or value, unescaped.
    void writeKeyword(int code, const char *value);

    // The tail (objects, EOF) when the header was written; false otherwise.
    bool finish();
    // True when the device refused a write.
    bool failed() const { return mFailed; }

private:
    void code(int groupCode);
    void writeColor(Color color);
    void writeWeight(Weight weight);
    void writeLayerRecord(const Layer &layer);
    void emptyTable(const char *name, bool dimStyle = false);
    void flush(bool force);

    QIODevice *mDevice = nullptr;
    QString *mText = nullptr;
    QByteArray mBuffer;
    int mHandles = 0;
    bool mHeaderWritten = false;
    bool mFailed = false;
    std::vector<ImageDefinition> mImages;
};

// A line weight (units of 0.211 mm) in the standard list of hundredths of a millimetre.
int dxfLineWeight(float weight);
