#pragma once

#include "crs/HolmvarenCRS.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// One coordinate operation (conversion, transformation, concatenation) as an
// immutable value; the default value is empty.
class HolmvarenCRS::Operation
{
public:
    class ListContext;
    class Grid;
    struct Private;

    Operation() = default;
    explicit Operation(std::shared_ptr<const Private> d);

    bool isValid() const;
    QString name() const;
    QString authority() const;
    QString code() const;
    // Description of the first domain of validity that has one.
    QString areaName() const;
    // Metres; 0 for a conversion without accuracy, NaN when none is given.
    double accuracy() const;
    HolmvarenCRS sourceCrs() const;
    HolmvarenCRS targetCrs() const;
    Operation inverse() const;
    // Members of a concatenated operation; any other gives itself.
    std::vector<Operation> steps() const;
    // Null when PROJ cannot write it; std::logic_error for a value outside the enum.
    QString exportToWkt(HolmvarenCRS::WKTConvention convention) const;
    // Grids the operation needs, in PROJ's order; PROJ's exceptions propagate.
    std::vector<Grid> grids() const;

    // Candidate operations in PROJ's ranking, best first; empty on failure.
    // Mixing a 2D and a 3D CRS searches between their 3D forms.
    static std::vector<Operation> list(const HolmvarenCRS &source, const HolmvarenCRS &target,
                                       const ListContext &context);

    const std::shared_ptr<const Private> &privatePart() const { return d; }

private:
    std::shared_ptr<const Private> d;
};

// Search options of Operation::list with the program's defaults. Copies are
// independent. Used by one thread at a time.
class HolmvarenCRS::Operation::ListContext
{
public:
    enum SpatialCriterion : int { PartialIntersection = 0, StrictContainment = 1 };
    enum IntermediateCrsUse : int { Always = 0, IfNoDirectTransformation = 1, Never = 2 };
    struct Private;

    ListContext();
    ListContext(const ListContext &other);
    ListContext &operator=(const ListContext &other);
    ~ListContext();

    SpatialCriterion spatialCriterion() const;
    // Values outside the enumeration are ignored.
    void setSpatialCriterion(SpatialCriterion criterion);
    IntermediateCrsUse intermediateCrsUse() const;
    void setIntermediateCrsUse(IntermediateCrsUse use);
    // False: operations that need a missing grid are discarded.
    bool ignoreGridAvailability() const;
    void setIgnoreGridAvailability(bool ignore);
    bool allowBallpark() const;
    void setAllowBallpark(bool allow);
    bool discardSuperseded() const;
    void setDiscardSuperseded(bool discard);
    // The area of interest; the empty area removes it.
    HolmvarenCRS::Area area() const;
    void setArea(const HolmvarenCRS::Area &area);
    std::vector<std::pair<QString, QString>> intermediateCrs() const;
    // Returns false and changes nothing when the database lacks the CRS.
    bool addIntermediateCrs(const QString &authority, const QString &code);
    void removeIntermediateCrs(unsigned index);

    const Private &privatePart() const { return *d; }

private:
    std::shared_ptr<Private> d;
};

// A grid file an operation needs, with its availability and download address.
class HolmvarenCRS::Operation::Grid
{
public:
    enum Kind : std::int32_t {
        None = 0,
        GeocentricOffset = 1,
        GeoidLike = 2,
        GridShift = 3,
        HGridShift = 4,
        TinShift = 5,
        VelocityGrid = 6,
        VGridShift = 7,
    };
    struct Private;

    Grid();
    explicit Grid(std::shared_ptr<const Private> d);

    // The file name PROJ looks for.
    QString name() const;
    // Full path of the installed file; empty when not installed.
    QString fullName() const;
    QString url() const;
    bool isAvailable() const;
    Kind kind() const;
    // Looks the grid up again; earlier copies keep the old values.
    void refresh();

private:
    std::shared_ptr<const Private> d;
};
