#include "model/Interpolation.h"

#include <QCoreApplication>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>

namespace Interpolation {

namespace {

// Offsets of the four neighbours in the order equations are made.
constexpr int kNeighbourRow[4] = {1, 0, -1, 0};
constexpr int kNeighbourColumn[4] = {0, 1, 0, -1};

// Marks the masked cells connected (four-neighbourly, through masked cells)
// to a usable unmasked cell; the others have nothing to take a value from.
Mask anchoredCells(const Mask &mask, const Mask &usable)
{
    const Eigen::Index rows = mask.rows();
    const Eigen::Index cols = mask.cols();
    Mask anchored = Mask::Constant(rows, cols, false);
    std::vector<std::pair<Eigen::Index, Eigen::Index>> stack;
    const auto inside = [&](Eigen::Index r, Eigen::Index c) { return r >= 0 && r < rows && c >= 0 && c < cols; };
    for (Eigen::Index c = 0; c < cols; ++c) {
        for (Eigen::Index r = 0; r < rows; ++r) {
            if (!mask(r, c) || anchored(r, c))
                continue;
            bool seed = false;
            for (int k = 0; k < 4 && !seed; ++k) {
                const Eigen::Index nr = r + kNeighbourRow[k];
                const Eigen::Index nc = c + kNeighbourColumn[k];
                seed = inside(nr, nc) && !mask(nr, nc) && usable(nr, nc);
            }
            if (!seed)
                continue;
            anchored(r, c) = true;
            stack.emplace_back(r, c);
            while (!stack.empty()) {
                const auto [cr, cc] = stack.back();
                stack.pop_back();
                for (int k = 0; k < 4; ++k) {
                    const Eigen::Index nr = cr + kNeighbourRow[k];
                    const Eigen::Index nc = cc + kNeighbourColumn[k];
                    if (inside(nr, nc) && mask(nr, nc) && !anchored(nr, nc)) {
                        anchored(nr, nc) = true;
                        stack.emplace_back(nr, nc);
                    }
                }
            }
        }
    }
    return anchored;
}

// One equation: the unknown u against its neighbour, another unknown v or
// the fixed cell (r, c) when v is -1.
struct Equation
{
    int u = 0;
    int v = -1;
    Eigen::Index r = 0;
    Eigen::Index c = 0;
};

// The unknowns and equations of a window: unknowns are the anchored masked
// cells in row-major order; an edge between two unknowns is made once, from
// the one with smaller indices. Masked cells that cannot be reached get
// noData through clear.
struct MembraneSystem
{
    Eigen::ArrayXXi number;
    int unknowns = 0;
    std::vector<Equation> equations;

    MembraneSystem(const Mask &mask, const Mask &usable)
    {
        const Eigen::Index rows = mask.rows();
        const Eigen::Index cols = mask.cols();
        const Mask anchored = anchoredCells(mask, usable);
        number = Eigen::ArrayXXi::Constant(rows, cols, -1);
        for (Eigen::Index r = 0; r < rows; ++r)
            for (Eigen::Index c = 0; c < cols; ++c)
                if (mask(r, c) && anchored(r, c))
                    number(r, c) = unknowns++;
        for (Eigen::Index r = 0; r < rows; ++r) {
            for (Eigen::Index c = 0; c < cols; ++c) {
                const int u = number(r, c);
                if (u < 0)
                    continue;
                for (int k = 0; k < 4; ++k) {
                    const Eigen::Index nr = r + kNeighbourRow[k];
                    const Eigen::Index nc = c + kNeighbourColumn[k];
                    if (nr < 0 || nr >= rows || nc < 0 || nc >= cols)
                        continue;
                    const bool neighbourMasked = mask(nr, nc);
                    if ((k >= 2 && neighbourMasked) || (!neighbourMasked && !usable(nr, nc)))
                        continue;
                    equations.push_back(Equation{u, neighbourMasked ? number(nr, nc) : -1, nr, nc});
                }
            }
        }
    }

    // Solves the least-squares membrane for every layer of values with one
    // factorisation; value(layer, r, c) reads a fixed cell. False when the
    // system cannot be solved or gives a non-finite value.
    template <typename S, typename Value>
    bool solve(int layers, Value &&value, std::vector<Eigen::Matrix<S, Eigen::Dynamic, 1>> &solutions) const
    {
        const auto m = static_cast<int>(equations.size());
        if (unknowns == 1) {
            // One cell: the normal equation is m x = the sum of its neighbours.
            solutions.assign(std::size_t(layers), Eigen::Matrix<S, Eigen::Dynamic, 1>::Zero(1));
            for (int layer = 0; layer < layers; ++layer) {
                S sum = 0;
                for (const Equation &q : equations)
                    sum += S(value(layer, q.r, q.c));
                solutions[std::size_t(layer)](0) = sum / S(m);
            }
            return m > 0 && solutions[0].allFinite();
        }
        // The normal matrix AᵀA is assembled directly: an equation adds 1 to the
        // diagonal of each unknown it holds and -1 between two unknowns. Its
        // entries are small whole numbers, so it equals the product exactly,
        // and the right side Aᵀb sums each unknown's fixed neighbours in
        // equation order, as the product does.
        std::vector<Eigen::Triplet<S, int>> entries;
        entries.reserve(4 * equations.size());
        for (const Equation &q : equations) {
            entries.emplace_back(q.u, q.u, S(1));
            if (q.v >= 0) {
                entries.emplace_back(q.v, q.v, S(1));
                entries.emplace_back(q.u, q.v, S(-1));
                entries.emplace_back(q.v, q.u, S(-1));
            }
        }
        Eigen::SparseMatrix<S> normal(unknowns, unknowns);
        normal.setFromTriplets(entries.begin(), entries.end());
        std::vector<Eigen::Triplet<S, int>>().swap(entries);
        Eigen::SimplicialLDLT<Eigen::SparseMatrix<S>> solver(normal);
        if (solver.info() != Eigen::Success)
            return false;
        solutions.resize(std::size_t(layers));
        Eigen::Matrix<S, Eigen::Dynamic, 1> rhs(unknowns);
        for (int layer = 0; layer < layers; ++layer) {
            rhs.setZero();
            for (const Equation &q : equations) {
                if (q.v < 0)
                    rhs(q.u) += S(value(layer, q.r, q.c));
            }
            solutions[std::size_t(layer)] = solver.solve(rhs);
            if (solver.info() != Eigen::Success || !solutions[std::size_t(layer)].allFinite())
                return false;
        }
        return true;
    }
};

template <typename T>
bool isUsable(T v, double noData)
{
    return double(v) != noData && std::abs(v) <= std::numeric_limits<T>::max();
}

template <typename T>
Mask usableCells(const GridWindow<T> &window, double noData)
{
    Mask usable(window.rows(), window.cols());
    for (Eigen::Index c = 0; c < window.cols(); ++c)
        for (Eigen::Index r = 0; r < window.rows(); ++r)
            usable(r, c) = isUsable(window(r, c), noData);
    return usable;
}

void checkSizes(Eigen::Index rows, Eigen::Index cols, const Mask &mask)
{
    if (mask.rows() != rows || mask.cols() != cols)
        throw std::invalid_argument(
            QCoreApplication::translate("Interpolation", "matrices_not_match").toUtf8().toStdString());
}

// Writes the solution of layer into the unknowns of window, noData into the
// masked cells without one (or all of them when solved is false).
template <typename T, typename S>
void writeBack(GridWindow<T> &window, const Mask &mask, const MembraneSystem &system, bool solved,
               const Eigen::Matrix<S, Eigen::Dynamic, 1> *solution, double noData)
{
    for (Eigen::Index c = 0; c < window.cols(); ++c) {
        for (Eigen::Index r = 0; r < window.rows(); ++r) {
            if (!mask(r, c))
                continue;
            const int u = system.number(r, c);
            window(r, c) = solved && u >= 0 ? T((*solution)(u)) : T(noData);
        }
    }
}

} // namespace

template <typename T>
void interpolate(GridWindow<T> window, const Mask &mask, double noData)
{
    checkSizes(window.rows(), window.cols(), mask);
    const MembraneSystem system(mask, usableCells<T>(window, noData));
    std::vector<Eigen::Matrix<T, Eigen::Dynamic, 1>> solutions;
    const bool solved = system.unknowns > 0
                        && system.solve<T>(1, [&](int, Eigen::Index r, Eigen::Index c) { return window(r, c); },
                                           solutions);
    writeBack<T, T>(window, mask, system, solved, solved ? &solutions[0] : nullptr, noData);
}

void interpolateMasked(GridWindow<double> grid, const Mask &mask)
{
    interpolate<double>(grid, mask, -std::numeric_limits<double>::infinity());
}

void interpolateWithColours(GridWindow<double> heights, GridWindow<float> red, GridWindow<float> green,
                            GridWindow<float> blue, const Mask &mask, double noData)
{
    checkSizes(heights.rows(), heights.cols(), mask);
    checkSizes(red.rows(), red.cols(), mask);
    checkSizes(green.rows(), green.cols(), mask);
    checkSizes(blue.rows(), blue.cols(), mask);
    const MembraneSystem system(mask, usableCells<double>(heights, noData));
    GridWindow<float> *colours[3] = {&red, &green, &blue};
    // The colours share the factorisation only where they are usable around the mask exactly like the heights.
    bool shared = true;
    for (const Equation &q : system.equations)
        for (GridWindow<float> *colour : colours)
            shared = shared && (q.v >= 0 || isUsable((*colour)(q.r, q.c), noData));
    if (!shared) {
        interpolate<double>(heights, mask, noData);
        for (GridWindow<float> *colour : colours)
            interpolate<float>(*colour, mask, noData);
        return;
    }
    std::vector<Eigen::VectorXd> solutions;
    const bool solved = system.unknowns > 0
                        && system.solve<double>(
                            4,
                            [&](int layer, Eigen::Index r, Eigen::Index c) {
                                return layer == 0 ? heights(r, c) : double((*colours[layer - 1])(r, c));
                            },
                            solutions);
    writeBack<double, double>(heights, mask, system, solved, solved ? &solutions[0] : nullptr, noData);
    for (int k = 0; k < 3; ++k)
        writeBack<float, double>(*colours[k], mask, system, solved, solved ? &solutions[std::size_t(k + 1)] : nullptr,
                                 noData);
}

template void interpolate<double>(GridWindow<double> window, const Mask &mask, double noData);
template void interpolate<float>(GridWindow<float> window, const Mask &mask, double noData);

} // namespace Interpolation
