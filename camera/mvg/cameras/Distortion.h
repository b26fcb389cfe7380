#pragma once

#include <Eigen/Core>

#include <cmath>

namespace mvg::cameras {

// Returns the undistorted camera-plane point u with distort(u) = distorted,
// by damped Newton iterations from u = distorted (forward-difference
// Jacobian). Returns the best point found when the model cannot be inverted there.
template <typename Distort>
Eigen::Vector2d invertDistortion(const Distort &distort, const Eigen::Vector2d &distorted)
{
    Eigen::Vector2d u = distorted;
    Eigen::Vector2d error = distort(u) - distorted;
    double errorNorm = error.norm();
    for (int iteration = 0; iteration < 100 && errorNorm > 1e-15; ++iteration) {
        const double h = 1e-7 * std::max(1.0, u.norm());
        Eigen::Matrix2d jacobian;
        jacobian.col(0) = (distort(u + Eigen::Vector2d(h, 0.0)) - distort(u)) / h;
        jacobian.col(1) = (distort(u + Eigen::Vector2d(0.0, h)) - distort(u)) / h;
        const Eigen::Vector2d step = jacobian.partialPivLu().solve(error);
        if (!step.allFinite())
            break;
        double damping = 1.0;
        bool improved = false;
        for (int halving = 0; halving < 30; ++halving, damping *= 0.5) {
            const Eigen::Vector2d candidate = u - damping * step;
            const Eigen::Vector2d candidateError = distort(candidate) - distorted;
            if (candidateError.norm() < errorNorm) {
                u = candidate;
                error = candidateError;
                errorNorm = candidateError.norm();
                improved = true;
                break;
            }
        }
        if (!improved)
            break;
    }
    return u;
}

} // namespace mvg::cameras

namespace mvg::cameras {

// Returns x with f(x) = target by damped Newton iterations from start
// (forward-difference derivative); the best x found when it does not converge.
template <typename F>
double solveScalar(const F &f, double target, double start)
{
    double x = start;
    double error = f(x) - target;
    for (int iteration = 0; iteration < 100 && std::abs(error) > 1e-16; ++iteration) {
        const double h = 1e-8 * std::max(1.0, std::abs(x));
        const double derivative = (f(x + h) - f(x)) / h;
        const double step = error / derivative;
        if (!std::isfinite(step))
            break;
        double damping = 1.0;
        bool improved = false;
        for (int halving = 0; halving < 30; ++halving, damping *= 0.5) {
            const double candidate = x - damping * step;
            const double candidateError = f(candidate) - target;
            if (std::abs(candidateError) < std::abs(error)) {
                x = candidate;
                error = candidateError;
                improved = true;
                break;
            }
        }
        if (!improved)
            break;
    }
    return x;
}

} // namespace mvg::cameras
