#pragma once

#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

namespace align {

// A linear program in the form: minimise c·x subject to rowLower <= A x <= rowUpper and
// lower <= x <= upper, with a sparse A built row by row. Solved by COIN-OR Clp (dual simplex)
// through its Osi interface; the library stays behind this class.
class LinearProgram
{
public:
    static constexpr double infinity = std::numeric_limits<double>::infinity();

    // Adds a variable and returns its index.
    std::size_t addVariable(double cost, double lower = -infinity, double upper = infinity);
    // Adds the row lower <= sum coefficient * x[index] <= upper.
    void addRow(const std::vector<std::pair<std::size_t, double>> &terms, double lower, double upper);

    std::size_t variables() const { return mCost.size(); }
    std::size_t rows() const { return mRowLower.size(); }

    // Solves the program; true when an optimum was proven, with the variables in solution and,
    // when asked, the optimal cost in objective. An infeasible or unbounded program gives false.
    bool solve(std::vector<double> &solution, double *objective = nullptr) const;

private:
    std::vector<double> mCost, mLower, mUpper;
    std::vector<double> mRowLower, mRowUpper;
    std::vector<std::size_t> mRowStart{0};
    std::vector<int> mIndex;
    std::vector<double> mValue;
};

} // namespace align
