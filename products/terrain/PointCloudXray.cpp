#include "products/terrain/PointCloudXray.h"

#include "camera/BlankImageContainer.h"
#include "camera/UncompressedImageContainer.h"
#include "core/Approximator.h"
#include "model/BlankOrthophoto.h"
#include "products/terrain/XraySection.h"
#include "products/terrain/XrayTileEncoding.h"

#include <cfloat>
#include <mutex>
#include <stdexcept>

// Qt's emit keyword clashes with a oneTBB member name.
#pragma push_macro("emit")
#undef emit
#include <tbb/flow_graph.h>
#pragma pop_macro("emit")

namespace {

constexpr std::size_t MaxTileSide = 16384;
constexpr std::size_t TilesInFlight = 4;

using Tile = HolmvarenDOF::Subimage;

} // namespace

PointCloudXray::PointCloudXray() = default;
PointCloudXray::~PointCloudXray() = default;

void PointCloudXray::setParameters(const XrayCalculationParameters &parameters)
{
    mTargetResolution = parameters.targetResolution;
    mColorTransparency = parameters.opacity;
    mTransparentBackground = parameters.transparent;
}

void PointCloudXray::parameters(XrayCalculationParameters &parameters) const
{
    parameters.targetResolution = mTargetResolution;
    parameters.opacity = mColorTransparency;
    parameters.transparent = mTransparentBackground;
}

void PointCloudXray::setClassFilter(const std::set<HolmvarenPointCloud::Code> &codes)
{
    if (mClassFilter && mClassFilter.get() == &codes)
        return;
    mClassFilter = std::make_unique<std::set<HolmvarenPointCloud::Code>>(codes);
}

std::set<HolmvarenPointCloud::Code> PointCloudXray::classFilter() const
{
    return mClassFilter ? *mClassFilter : std::set<HolmvarenPointCloud::Code>();
}

void PointCloudXray::setTransform(const Eigen::Matrix4d &transform)
{
    mTransform = std::make_unique<Eigen::Matrix4d>(transform);
}

void PointCloudXray::setTransform(const Eigen::Vector3d &origin, const Eigen::Vector3d &axis0,
                                  const Eigen::Vector3d &axis1, const Eigen::Vector3d &axis2)
{
    Eigen::Matrix4d transform = Eigen::Matrix4d::Identity();
    transform.block<3, 1>(0, 0) = axis0;
    transform.block<3, 1>(0, 1) = axis1;
    transform.block<3, 1>(0, 2) = axis2;
    transform.block<3, 1>(0, 3) = origin;
    setTransform(transform);
}

HolmvarenDOF::Ptr PointCloudXray::run(const Eigen::Matrix4d &boxTransform, Approximator::Proxy *proxy) const
{
    if (!mCloud)
        throw std::logic_error("PointCloudXray::run without a point cloud");
    if (!mTransform)
        throw std::logic_error("PointCloudXray::run without a section transform");

    const XraySectionGeometry geometry = XraySectionGeometry::fromTransform(*mTransform, mTargetResolution);
    HolmvarenDOF::Ptr result = createBlankOrthophoto<BlankImageContainer>(
        geometry.imageSize, MaxTileSide, geometry.worldInfo, xrayImageFormat(mTransparentBackground));
    result->name = mName;
    result->notifyNameChanged();

    std::vector<Tile> &tiles = result->subimages();
    std::shared_ptr<Approximator::Stepper> stepper;
    if (proxy)
        stepper = proxy->asStepper(tiles.size());

    XrayDrawing drawing;
    drawing.boxTransform = boxTransform;
    drawing.useNormals = mCloud->hasNormals();
    drawing.weight = mColorTransparency;
    drawing.transparent = mTransparentBackground;
    PointClassSelection selection;
    selection.enabled = bool(mClassFilter);
    if (mClassFilter)
        selection.codes = *mClassFilter;
    drawing.classes = PointClassPredicate::fromSelection(selection);

    const HolmvarenPointCloud &cloud = *mCloud;
    std::mutex stepMutex;
    std::size_t next = 0;

    tbb::flow::graph graph;
    tbb::flow::input_node<Tile *> source(graph, [&](tbb::flow_control &control) -> Tile * {
        if (next == tiles.size())
        {
            control.stop();
            return nullptr;
        }
        if (stepper)
            stepper->checkPoint();
        return &tiles[next++];
    });
    tbb::flow::limiter_node<Tile *> limiter(graph, TilesInFlight);
    tbb::flow::function_node<Tile *, Tile *> render(graph, tbb::flow::serial, [&](Tile *tile) {
        const QImage image = renderXrayTile(cloud, geometry, drawing, *tile);
        tile->container = std::make_unique<UncompressedImageContainer>(image);
        return tile;
    });
    tbb::flow::function_node<Tile *, tbb::flow::continue_msg> compress(
        graph, tbb::flow::unlimited,
        [&](Tile *tile) {
            tile->container = compressXrayTile(tile->container->image());
            if (stepper)
            {
                std::lock_guard<std::mutex> lock(stepMutex);
                stepper->step();
            }
            return tbb::flow::continue_msg();
        },
        tbb::flow::node_priority_t(1));

    tbb::flow::make_edge(source, limiter);
    tbb::flow::make_edge(limiter, render);
    tbb::flow::make_edge(render, compress);
    tbb::flow::make_edge(compress, limiter.decrementer());
    source.activate();
    graph.wait_for_all();
    return result;
}

Eigen::Vector3d PointCloudXray::transformedBounds(const HolmvarenPointCloud *cloud,
                                                  const Eigen::Matrix4d &boxTransform, Eigen::Vector3d &min,
                                                  Eigen::Vector3d &max)
{
    min = Eigen::Vector3d::Constant(DBL_MAX);
    max = Eigen::Vector3d::Constant(-DBL_MAX);
    const Origin origin = cloud->origin();
    for (const PointXYZRGBL *point = cloud->pointsBegin(); point != cloud->pointsEnd(); ++point)
    {
        const Eigen::Vector4d mapped =
            boxTransform * Eigen::Vector4d(origin.x + point->x, origin.y + point->y, origin.z + point->z, 1.0);
        const Eigen::Vector3d p = mapped.head<3>() / mapped.w();
        min = min.cwiseMin(p);
        max = max.cwiseMax(p);
    }
    return (min + max) / 2.0;
}

Eigen::Matrix4d PointCloudXray::standardViewTransform(int viewType, const Eigen::Vector3d &min,
                                                      const Eigen::Vector3d &max)
{
    const Eigen::Vector3d c = (min + max) / 2.0;
    const Eigen::Vector3d d = max - min;
    Eigen::Matrix4d frame = Eigen::Matrix4d::Identity();
    auto setColumns = [&frame](const Eigen::Vector3d &a0, const Eigen::Vector3d &a1, const Eigen::Vector3d &a2,
                               const Eigen::Vector3d &o) {
        frame.block<3, 1>(0, 0) = a0;
        frame.block<3, 1>(0, 1) = a1;
        frame.block<3, 1>(0, 2) = a2;
        frame.block<3, 1>(0, 3) = o;
    };
    switch (viewType)
    {
    case 0:
        setColumns({d.x() / 2, 0, 0}, {0, d.y() / 2, 0}, {0, 0, -d.z()}, {c.x(), c.y(), max.z()});
        break;
    case 1:
        setColumns({d.x() / 2, 0, 0}, {0, 0, d.z() / 2}, {0, d.y(), 0}, {c.x(), min.y(), c.z()});
        break;
    case 2:
        setColumns({0, d.y() / 2, 0}, {0, 0, d.z() / 2}, {-d.x(), 0, 0}, {max.x(), c.y(), c.z()});
        break;
    default:
        break;
    }
    return frame;
}

Eigen::Matrix4d PointCloudXray::standardViewTransform(const HolmvarenPointCloud *cloud,
                                                      const Eigen::Matrix4d &boxTransform, int viewType)
{
    Eigen::Vector3d min;
    Eigen::Vector3d max;
    transformedBounds(cloud, boxTransform, min, max);
    return standardViewTransform(viewType, min, max);
}

Eigen::Matrix4d PointCloudXray::standardViewTransform(const HolmvarenPointCloud *cloud, int viewType)
{
    return standardViewTransform(cloud, Eigen::Matrix4d::Identity(), viewType);
}
