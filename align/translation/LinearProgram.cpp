#include "align/translation/LinearProgram.h"

#include <CoinMessageHandler.hpp>
#include <CoinPackedMatrix.hpp>
#include <OsiClpSolverInterface.hpp>

#include <cmath>

namespace align {

namespace {

double toCoin(double value, double infinity)
{
    if (std::isinf(value))
        return value > 0 ? infinity : -infinity;
    return value;
}

} // namespace

std::size_t LinearProgram::addVariable(double cost, double lower, double upper)
{
    mCost.push_back(cost);
    mLower.push_back(lower);
    mUpper.push_back(upper);
    return mCost.size() - 1;
}

void LinearProgram::addRow(const std::vector<std::pair<std::size_t, double>> &terms, double lower, double upper)
{
    for (const auto &[index, value] : terms) {
        mIndex.push_back(int(index));
        mValue.push_back(value);
    }
    mRowStart.push_back(mIndex.size());
    mRowLower.push_back(lower);
    mRowUpper.push_back(upper);
}

bool LinearProgram::solve(std::vector<double> &solution, double *objective) const
{
    OsiClpSolverInterface solver;
    solver.messageHandler()->setLogLevel(0);
    solver.getModelPtr()->setLogLevel(0);
    const double inf = solver.getInfinity();

    std::vector<CoinBigIndex> starts(mRowStart.begin(), mRowStart.end());
    std::vector<int> lengths(rows());
    for (std::size_t r = 0; r < rows(); ++r)
        lengths[r] = int(mRowStart[r + 1] - mRowStart[r]);
    const CoinPackedMatrix matrix(false, int(variables()), int(rows()), CoinBigIndex(mIndex.size()), mValue.data(),
                                  mIndex.data(), starts.data(), lengths.data());
    std::vector<double> lower(variables()), upper(variables()), rowLower(rows()), rowUpper(rows());
    for (std::size_t v = 0; v < variables(); ++v) {
        lower[v] = toCoin(mLower[v], inf);
        upper[v] = toCoin(mUpper[v], inf);
    }
    for (std::size_t r = 0; r < rows(); ++r) {
        rowLower[r] = toCoin(mRowLower[r], inf);
        rowUpper[r] = toCoin(mRowUpper[r], inf);
    }
    solver.loadProblem(matrix, lower.data(), upper.data(), mCost.data(), rowLower.data(), rowUpper.data());
    solver.setObjSense(1.0);
    // Clp's dual simplex straight on the model Osi loaded: Osi's initialSolve adds set-up work
    // that costs twenty times the solve on the small programs of the triplet step.
    solver.getModelPtr()->dual();
    if (!solver.getModelPtr()->isProvenOptimal())
        return false;
    const double *values = solver.getModelPtr()->primalColumnSolution();
    solution.assign(values, values + variables());
    if (objective)
        *objective = solver.getModelPtr()->objectiveValue();
    return true;
}

} // namespace align
