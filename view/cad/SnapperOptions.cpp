#include "view/cad/SnapperOptions.h"

#include <algorithm>

void AbstractSnapperOptions::setUseUCS(bool use)
{
    if (use == mUseUCS)
        return;
    mUseUCS = use;
    emit UCSChanged();
}

template <class Position> void SnapperOptions<Position>::rememberPosition(const Position &position)
{
    // Exact float equality: the cache holds the very values the snappers reported.
    const auto same = [&](const Position &p) { return p.position == position.position; };
    if (std::find_if(mCachedPositions.rbegin(), mCachedPositions.rend(), same) != mCachedPositions.rend())
        return;
    mCachedPositions.push_back(position);
    emit cachedPositionsChanged();
}

template <class Position> void SnapperOptions<Position>::forgetPositions()
{
    mCachedPositions.clear();
    emit cachedPositionsChanged();
}

template class SnapperOptions<RenderUtility::SimplePoint>;
