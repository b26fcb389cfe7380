#include "products/orthophoto/OrthophotoOperations.h"

#include "core/Approximator.h"
#include "model/HolmvarenProject.h"
#include "products/orthophoto/HolDofCalculation.h"

namespace {

bool needsRecalculation(const HolmvarenDOF &orthophoto, const QVector<Eigen::MatrixXi> *matrices)
{
    if (!matrices || !orthophoto.hasData())
        return false;
    for (const Eigen::MatrixXi &matrix : *matrices) {
        if (matrix.size() > 0 && (matrix.array() != -1).any())
            return true;
    }
    return false;
}

} // namespace

HolmvarenDOF::Ptr calculateOrthophoto(HolmvarenProject &project, const std::shared_ptr<HolDofCalculationOptions> &options,
                                      Approximator::Proxy &progress)
{
    HolmvarenDOF::Ptr orthophoto = HolDofCalculation::calculate(options, progress);
    if (orthophoto)
        project.addDof(orthophoto);
    return orthophoto;
}

void recalculateDofs(HolmvarenProject &project, const std::vector<HolmvarenDOF::Ptr> &orthophotos,
                     QVector<QVector<Eigen::MatrixXi>> &matrices, Approximator::Proxy &progress)
{
    const auto phases = progress.cast<Approximator::Main>(orthophotos.size());
    for (std::size_t e = 0; e < orthophotos.size(); ++e) {
        const QVector<Eigen::MatrixXi> *tileMatrices = int(e) < matrices.size() ? &matrices[int(e)] : nullptr;
        const double weight =
            needsRecalculation(*orthophotos[e], tileMatrices) ? double(orthophotos[e]->subimages().size()) : 0.0;
        phases->setPhase(e, Approximator::Fn::Constant(1.0), QString(), weight);
    }
    const Eigen::MatrixXi none;
    for (std::size_t e = 0; e < orthophotos.size(); ++e) {
        const QVector<Eigen::MatrixXi> *tileMatrices = int(e) < matrices.size() ? &matrices[int(e)] : nullptr;
        std::vector<HolmvarenDOF::Subimage> tiles;
        const auto &old = orthophotos[e]->subimages();
        for (std::size_t n = 0; n < old.size(); ++n) {
            const Eigen::MatrixXi &selection =
                tileMatrices && int(n) < tileMatrices->size() ? (*tileMatrices)[int(n)] : none;
            HolDofCalculation calculation(std::make_shared<HolmvarenDOF::Data>());
            tiles.push_back(calculation.recalculate(old[n], phases->proxy(e), selection));
        }
        orthophotos[e]->setSubimages(tiles);
    }
    project.dofRenderedChanged(true);
    project.dofModelChanged();
}
