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

} // namespace

template <typename T>
void interpolate(GridWindow<T> window, const Mask &mask, double noData)
{
    if (mask.rows() != window.rows() || mask.cols() != window.cols())
        throw std::invalid_argument(
            QCoreApplication::translate("Interpolation", "matrices_not_match").toUtf8().toStdString());
    const Eigen::Index rows = window.rows();
    const Eigen::Index cols = window.cols();
    const auto isUsable = [noData](T v) {
        return double(v) != noData && std::abs(v) <= std::numeric_limits<T>::max();
    };
    Mask usable(rows, cols);
    for (Eigen::Index c = 0; c < cols; ++c)
        for (Eigen::Index r = 0; r < rows; ++r)
            usable(r, c) = isUsable(window(r, c));
    const Mask anchored = anchoredCells(mask, usable);

    // Unknowns in row-major order; masked cells that cannot be reached keep no data.
    Eigen::ArrayXXi number = Eigen::ArrayXXi::Constant(rows, cols, -1);
    std::int32_t unknowns = 0;
    for (Eigen::Index r = 0; r < rows; ++r) {
        for (Eigen::Index c = 0; c < cols; ++c) {
            if (!mask(r, c))
                continue;
            if (anchored(r, c)) {
                number(r, c) = unknowns++;
                window(r, c) = T(0);
            } else {
                window(r, c) = T(noData);
            }
        }
    }
    if (unknowns == 0)
        return;

    // One equation per edge from an unknown to a usable neighbour; an edge
    // between two unknowns is made once, from the one with smaller indices.
    std::vector<Eigen::Triplet<T, int>> entries;
    std::vector<T> rhs;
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
                if (k >= 2 && neighbourMasked)
                    continue;
                if (!neighbourMasked && !usable(nr, nc))
                    continue;
                const auto equation = static_cast<int>(rhs.size());
                entries.emplace_back(equation, u, T(-1));
                if (neighbourMasked) {
                    entries.emplace_back(equation, number(nr, nc), T(1));
                    rhs.push_back(T(0));
                } else {
                    rhs.push_back(-window(nr, nc));
                }
            }
        }
    }

    const auto equations = static_cast<int>(rhs.size());
    Eigen::SparseMatrix<T> a(equations, unknowns);
    a.setFromTriplets(entries.begin(), entries.end());
    const Eigen::Map<const Eigen::Matrix<T, Eigen::Dynamic, 1>> b(rhs.data(), equations);
    const Eigen::SparseMatrix<T> at = a.transpose();
    const Eigen::SparseMatrix<T> normal = at * a;
    const Eigen::Matrix<T, Eigen::Dynamic, 1> right = at * b;
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<T>> solver(normal);
    Eigen::Matrix<T, Eigen::Dynamic, 1> x;
    if (solver.info() == Eigen::Success)
        x = solver.solve(right);
    const bool solved = solver.info() == Eigen::Success && x.allFinite();
    for (Eigen::Index r = 0; r < rows; ++r) {
        for (Eigen::Index c = 0; c < cols; ++c) {
            if (number(r, c) >= 0)
                window(r, c) = solved ? x(number(r, c)) : T(noData);
        }
    }
}

template void interpolate<double>(GridWindow<double> window, const Mask &mask, double noData);
template void interpolate<float>(GridWindow<float> window, const Mask &mask, double noData);

} // namespace Interpolation
