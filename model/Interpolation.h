#pragma once

#include <Eigen/Core>

namespace Interpolation {

template <typename T>
using GridWindow = Eigen::Ref<Eigen::Array<T, Eigen::Dynamic, Eigen::Dynamic>, 0, Eigen::OuterStride<>>;
using Mask = Eigen::Array<bool, Eigen::Dynamic, Eigen::Dynamic>;

// Replaces every masked cell of window by the discrete membrane that meets
// its usable neighbours: each computed cell becomes the mean of its usable
// four-neighbours (usable: not noData and finite; masked neighbours count
// with their computed values). One sparse least-squares system, solved
// directly. A group of masked cells without a usable unmasked neighbour, and
// every masked cell when the system cannot be solved, is set to noData.
// Nothing outside the window is read. Throws std::invalid_argument
// ("matrices_not_match" of the context Interpolation, translated) when the
// mask's size differs from the window's, before the window is touched, and
// std::bad_alloc when memory runs out. For T = double and float.
template <typename T>
void interpolate(GridWindow<T> window, const Mask &mask, double noData);

// The whole-grid form: interpolate with negative infinity as no data, so
// that only finite cells feed the masked ones.
void interpolateMasked(GridWindow<double> grid, const Mask &mask);

// The same for a height window and the three colour windows over the same
// cells: where the colours are usable around the mask exactly like the
// heights, one system in double precision is factorised once and solved for
// all four (colours rounded to float); otherwise each is interpolated alone.
void interpolateWithColours(GridWindow<double> heights, GridWindow<float> red, GridWindow<float> green,
                            GridWindow<float> blue, const Mask &mask, double noData);

} // namespace Interpolation
