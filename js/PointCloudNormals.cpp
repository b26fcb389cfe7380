#include "js/PointCloud.h"

#include "dense/CloudNormalsCalculator.h"
#include "dense/PointCloudRandomSampling.h"
#include "js/ScriptErrors.h"
#include "js/ScriptOptions.h"
#include "js/WrapperSupport.h"
#include "model/HolmvarenPointCloud.h"

#include <cmath>
#include <limits>
#include <optional>

namespace Holmvaren::js {

void PointCloud::calculateNormals(const QJSValue &options)
{
    const auto cloud = lockOrRaise(this, *this);
    if (!cloud)
        return;
    ScriptOptions reader(this, options);
    std::optional<double> neighbourhoodSize;
    std::optional<double> sampleRatio;
    reader.read(QStringLiteral("neighbourhoodSize"), neighbourhoodSize, 1.0);
    reader.readInRange(QStringLiteral("sampleRatio"), sampleRatio, 0.0, 1.0);
    if (!reader.ok())
        return;
    guarded(this, [&] {
        CloudNormalsCalculator calculator(cloud.get(), 7);
        if (sampleRatio) {
            PointCloudRandomSampling sampling(cloud.get());
            sampling.setPercentage(*sampleRatio * 100.0);
            calculator.setIndices(sampling.sampleIndices());
        }
        if (neighbourhoodSize) {
            const double size = std::trunc(*neighbourhoodSize);
            calculator.setNeighbourhoodSize(size >= double(std::numeric_limits<int>::max())
                                                ? std::numeric_limits<int>::max()
                                                : int(size));
        }
        calculator.run(nullptr);
    });
}

void PointCloud::calculateNormals()
{
    calculateNormals(QJSValue());
}

} // namespace Holmvaren::js
