#pragma once

#include <QMetaType>

// Target parameters of a ground control point: the kind of the physical
// target and, for the kinds found by their shape, its size in metres. Owned
// by one GCP prior; copies are made with clone.
class AbstractGCPParameters
{
public:
    enum TargetType : int
    {
        Circle = 0,
        Square = 1,
        AprilTag = 2,
        Manual = 3
    };

    virtual ~AbstractGCPParameters() = default;
    virtual TargetType targetType() const = 0;
    // Returns a new object of the same class and data, owned by the caller.
    virtual AbstractGCPParameters *clone() const = 0;

    // Returns a new set of kind type; size (metres) is used by Circle and Square.
    static AbstractGCPParameters *create(TargetType type, double size);
    // True for the kinds with a size (Circle, Square).
    static bool hasSize(TargetType type) { return type == Circle || type == Square; }
    // The size of the set; 0 for null and for the kinds without one.
    static double sizeOf(const AbstractGCPParameters *parameters);
};

Q_DECLARE_METATYPE(AbstractGCPParameters::TargetType)

// Target size used wherever a circle or checkerboard size is needed and none is known.
constexpr double kDefaultGcpTargetSize = 0.27;

class CircleGCPParameters : public AbstractGCPParameters
{
public:
    explicit CircleGCPParameters(double diameter_ = kDefaultGcpTargetSize) : diameter(diameter_) {}
    TargetType targetType() const override { return Circle; }
    AbstractGCPParameters *clone() const override { return new CircleGCPParameters(diameter); }

    double diameter;
};

class SquareTagGCPParameters : public AbstractGCPParameters
{
public:
    explicit SquareTagGCPParameters(double size_ = kDefaultGcpTargetSize) : size(size_) {}
    TargetType targetType() const override { return Square; }
    AbstractGCPParameters *clone() const override { return new SquareTagGCPParameters(size); }

    double size;
};

class AprilTagGCPParameters : public AbstractGCPParameters
{
public:
    TargetType targetType() const override { return AprilTag; }
    AbstractGCPParameters *clone() const override { return new AprilTagGCPParameters; }
};

class ManualTagGCPParameters : public AbstractGCPParameters
{
public:
    TargetType targetType() const override { return Manual; }
    AbstractGCPParameters *clone() const override { return new ManualTagGCPParameters; }
};
