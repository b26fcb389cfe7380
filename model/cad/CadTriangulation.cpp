#include "model/cad/CadTriangulation.h"

#include "core/Approximator.h"
#include "core/tr_exception.h"
#include "model/algorithms/delaunay/Triangulator.h"
#include "model/cad/DelaunayPointProvider.h"
#include "model/cad/HolmvarenGeometryData.h"

#include <QDateTime>

#include <memory>

namespace {

const char *const kContext = "DelaunayMeshCalculator";

// One unit of the run: a check point, then the step.
void advance(Approximator::Stepper *stepper)
{
    if (!stepper)
        return;
    stepper->checkPoint();
    stepper->step();
}

} // namespace

HolmvarenMesh::Ptr triangulateMeshFromCad(const CadTriangulationParameters &parameters,
                                          Approximator::Proxy *progress)
{
    const std::shared_ptr<Approximator::Stepper> stepper =
        progress ? progress->cast<Approximator::Stepper>(4) : nullptr;
    const HolmvarenGeometryData *drawing = parameters.drawing();
    if (!drawing)
        throw tr_exception(kContext, "too_few_points");

    auto mesh = std::make_shared<HolmvarenMesh>();
    mesh->resetHistory();
    mesh->setOrigin(Origin{drawing->origin.x(), drawing->origin.y(), drawing->origin.z()});

    algorithms::delaunay::Triangulator<float> triangulator;
    auto *provider = new DelaunayPointProvider(*drawing, parameters.layers());
    triangulator.setPointProvider(provider);
    if (provider->pointCount() < 3)
        throw tr_exception(kContext, "too_few_points");
    advance(stepper.get());
    advance(stepper.get());

    const algorithms::delaunay::TriangleSet triangles = triangulator.triangulate();
    if (triangles.empty())
        throw tr_exception(kContext, "no_triangles");
    advance(stepper.get());

    mesh->triangles().reserve(triangles.size());
    for (const algorithms::delaunay::Triangle &t : triangles)
        mesh->triangles().push_back(
            HolmvarenMesh::Triangle{std::uint32_t(t.a), std::uint32_t(t.b), std::uint32_t(t.c)});
    for (const PointXYZRGBL &point : provider->points())
        mesh->addPoint(point, false);
    mesh->resetHistory();
    advance(stepper.get());

    mesh->name = QStringLiteral("TriangulatedMesh_%1")
                     .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd-hh_mm_ss")));
    mesh->notifyNameChanged();
    return mesh;
}
