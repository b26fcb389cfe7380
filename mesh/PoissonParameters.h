#pragma once

#include <string>

namespace poisson {

// A named option that is either marked set or not.
struct cmdLineReadable
{
    explicit cmdLineReadable(const char *optionName) : name(optionName) {}

    std::string name;
    // True once a value was supplied explicitly.
    bool set = false;
};

// A named option with a value; set records an explicit value.
template <typename T>
struct cmdLineParameter : cmdLineReadable
{
    cmdLineParameter(const char *optionName, T defaultValue) : cmdLineReadable(optionName), value(defaultValue) {}

    T value;
};

// The parameter set of one screened Poisson reconstruction: every option of
// the driver under its name, with its default and a set flag. The solver
// behind it has the degree-1 Neumann basis and the settings marked "fixed"
// built in; checkFixedOptions() refuses a run that changes them.
struct PoissonReconsPrivate
{
    PoissonReconsPrivate();

    // Throws std::invalid_argument naming the first option that differs
    // from the value the solver has built in.
    void checkFixedOptions() const;

    // The screening weight per degree when "pointWeight" is not set.
    float pointWeightMultiplier = 2.0f;

    // Marks: "out" and "density" are set by every run; "normals" and
    // "colors" follow the point source.
    cmdLineParameter<std::string> out{"out", std::string()};
    cmdLineParameter<std::string> tempDir{"tempDir", std::string()}; // no effect: the result stays in memory
    cmdLineParameter<std::string> grid{"grid", std::string()};       // fixed: unset
    cmdLineParameter<std::string> tree{"tree", std::string()};       // fixed: unset
    cmdLineParameter<std::string> xForm{"xForm", std::string()};     // fixed: unset
    cmdLineReadable performance{"performance"};                      // time and memory report of a run
    cmdLineReadable showResidual{"showResidual"};                    // fixed: off
    cmdLineReadable polygonMesh{"polygonMesh"};                      // fixed: off
    cmdLineReadable nonManifold{"nonManifold"};                      // no effect
    cmdLineReadable density{"density"};
    cmdLineReadable linearFit{"linearFit"};   // iso-vertices by linear instead of quadratic fit
    cmdLineReadable primalGrid{"primalGrid"}; // fixed: off
    cmdLineReadable exact{"exact"};           // fixed: off
    cmdLineReadable normals{"normals"};
    cmdLineReadable colors{"colors"};
    cmdLineReadable inCore{"inCore"};   // no effect
    cmdLineReadable verbose{"verbose"}; // the solver's progress lines
    cmdLineParameter<int> degree{"degree", 1};           // fixed: 1
    cmdLineParameter<int> depth{"depth", 8};             // maximum octree depth
    cmdLineParameter<int> kernelDepth{"kernelDepth", 0}; // fixed: unset or depth - 2
    cmdLineParameter<int> iters{"iters", 8};             // fixed: 8
    cmdLineParameter<int> fullDepth{"fullDepth", 5};     // fixed: 5
    cmdLineParameter<int> baseDepth{"baseDepth", 0};     // fixed: 0
    cmdLineParameter<int> baseVCycles{"baseVCycles", 1}; // fixed: 1
    cmdLineParameter<int> bType{"bType", 3};             // fixed: 3 (Neumann)
    cmdLineParameter<int> parallel{"parallel", 0};       // no effect
    cmdLineParameter<int> schedule{"schedule", 1};       // no effect
    cmdLineParameter<int> chunkSize{"chunkSize", 128};   // no effect
    cmdLineParameter<int> threads;                       // at least 1
    cmdLineParameter<float> data{"data", 32.0f};                  // fixed: 32
    cmdLineParameter<float> samplesPerNode{"samplesPerNode", 1.5f}; // fixed: 1.5
    cmdLineParameter<float> scale{"scale", 1.1f};                 // bounding-cube scale
    cmdLineParameter<float> width{"width", 0.0f};                 // fixed: 0
    cmdLineParameter<float> confidence{"confidence", 0.0f};         // fixed: 0
    cmdLineParameter<float> confidenceBias{"confidenceBias", 0.0f}; // fixed: 0
    cmdLineParameter<float> cgAccuracy{"cgAccuracy", 0.001f};       // fixed: 0.001
    cmdLineParameter<float> pointWeight{"pointWeight", 0.0f};       // fixed: 2 (filled by a run when unset)
};

} // namespace poisson
