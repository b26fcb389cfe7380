#pragma once

#include "nurvo/HostDevice.h"

// The merge of one voxel's ray-vote record into its view-vote record, the same arithmetic on the
// device (the merge kernel) and on the host road. Records: ten bin weights and a count; the view
// count n is the number of views that voted, -1 when the voxel was seen only as occluded, 0 when
// never seen; the ray count m is the number of rays that voted, negative when rays saw the voxel
// only as occluded. All in double precision; the caller stores the result.
//
// Without ignoring, the view weights are first rescaled to sum to n. Ray votes (m > 0) are added
// with the weight `multiplier` (with rebalance: scaled to sum to multiplier x m) and raise n by
// multiplier x m; ignoreViewVotesWhereRays drops the view votes of such voxels first. Rays that
// saw the voxel only as occluded mark an unseen voxel as occluded (n = -1).
NURVO_HD void mergeRayVoteRecord(double (&a)[10], double &n, const double (&b)[10], double m, double multiplier,
                                 bool ignoreViewVotesWhereRays, bool rebalance)
{
    const bool ignore = ignoreViewVotesWhereRays && m > 0;
    if (!ignore && n > 0) {
        double sum = 0;
        for (int k = 0; k < 10; ++k)
            sum += a[k];
        if (sum > 0)
            for (int k = 0; k < 10; ++k)
                a[k] = a[k] * n / sum;
    }
    if (m < 0) {
        if (n == 0)
            n = -1;
    } else if (m > 0) {
        if (ignore) {
            for (int k = 0; k < 10; ++k)
                a[k] = 0;
            n = 0;
        }
        double omega = multiplier;
        if (rebalance) {
            double sum = 0;
            for (int k = 0; k < 10; ++k)
                sum += b[k];
            if (sum > 0)
                omega = multiplier * m / sum;
        }
        for (int k = 0; k < 10; ++k)
            a[k] += omega * b[k];
        n = (n == -1 ? 0 : n) + multiplier * m;
    }
}
