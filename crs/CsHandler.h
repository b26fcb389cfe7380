#pragma once

#include <QObject>
#include <QString>

#include <memory>

class HolmvarenCRS;

// Converts internal coordinates (x east, y north, z up, metres) into the
// values a user reads for a CRS (axis order, direction, unit) and back.
// A QObject used from its own thread; tasks take copies.
class CsHandler : public QObject
{
    Q_OBJECT

public:
    struct Unit
    {
        // Short name as the CRS tables spell it ("m", "ftUS").
        QString name;
        // Metres per unit.
        double factor = 1.0;
    };

    struct Axis
    {
        Axis() = default;
        // The title is the name, or "<name> <abbreviation>" when they differ.
        Axis(const QString &name, const QString &abbreviation, const Unit &unit, double direction);

        bool isReversed() const { return direction < 0; }
        double toDisplay(double value) const { return value / unit.factor * direction; }
        double fromDisplay(double value) const { return value / direction * unit.factor; }

        QString title;
        QString name;
        QString abbreviation;
        Unit unit;
        // +1, or -1 when the axis counts south, west or down.
        double direction = 1.0;
    };

    enum MetricUnit : int { Kilometre = 0, Metre = 1, Centimetre = 2, Millimetre = 3 };
    enum ImperialUnit : int {
        Mile = 0,
        Yard = 1,
        Foot = 2,
        Inch = 3,
        Chain = 4,
        Link = 5,
        Rod = 6,
        Fathom = 7,
        NauticalMile = 8,
    };

    CsHandler(const Axis (&axes)[3], bool swapped);
    // Axes "X", "Y", "Z" in the unit; not swapped.
    CsHandler(const QString &unitName, double factor);
    // The handler of a CRS; a copy of fallback when it has fewer than two axes.
    CsHandler(const HolmvarenCRS &crs, const CsHandler &fallback);
    CsHandler(const CsHandler &other);
    CsHandler(CsHandler &&other) noexcept;
    // Both assignments emit changed(), also when nothing differs.
    CsHandler &operator=(const CsHandler &other);
    CsHandler &operator=(CsHandler &&other) noexcept;
    ~CsHandler() override;

    // The metre handler, made once per process.
    static const CsHandler &defaultHandler();

    // Same units, every axis counting east, north, up, in internal order.
    CsHandler normalized() const;

    // n is 1, 2 or 3; any other n throws std::logic_error "Invalid axis id".
    const Axis &axis(int n) const;
    QString axisTitle(int n) const { return axis(n).title; }
    QString axisName(int n) const { return axis(n).name; }
    QString axisAbbreviation(int n) const { return axis(n).abbreviation; }
    Unit axisUnit(int n) const { return axis(n).unit; }
    Unit horizontalUnit() const { return mAxes[0].unit; }
    Unit verticalUnit() const { return mAxes[2].unit; }
    bool isSwapped() const { return mSwapped; }

    QString verticalDirectionName() const;
    QString firstDirectionName() const;
    QString secondDirectionName() const;

    double firstValue(double x, double y) const;
    double secondValue(double x, double y) const;
    double thirdValue(double z) const;
    double value(int n, double x, double y, double z) const;
    void setFirstValue(double &x, double &y, double value) const;
    void setSecondValue(double &x, double &y, double value) const;
    void setThirdValue(double &z, double value) const;
    void setValue(int n, double &x, double &y, double &z, double value) const;

    // The unit of the same measuring system at another scale ("ftUS" for
    // (Centimetre, Inch) gives "inUS"); unknown units come back unchanged.
    // factorOut receives the chosen entry's factor in metres or feet.
    static Unit readableUnit(const Unit &unit, MetricUnit metricKey, ImperialUnit imperialKey,
                             double *factorOut = nullptr);

signals:
    void changed();

private:
    Axis mAxes[3];
    bool mSwapped = false;
};
