#include "model/ViewVolumePredicate.h"

bool ViewVolumePredicate::operator()(const PointXYZRGBL &point) const
{
    const long double p[4] = {(long double)origin.x + point.x, (long double)origin.y + point.y,
                              (long double)origin.z + point.z, 1.0L};
    long double q[4];
    for (int r = 0; r < 4; ++r) {
        q[r] = 0.0L;
        for (int c = 0; c < 4; ++c)
            q[r] += (long double)matrix[std::size_t(4 * c + r)] * p[c];
    }
    for (int r = 0; r < 3; ++r) {
        const long double v = q[r] / q[3];
        // Written so that NaN fails.
        if (!(v >= 0.0L && v < 1.0L))
            return false;
    }
    return true;
}
