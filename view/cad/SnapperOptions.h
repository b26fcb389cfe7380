#pragma once

#include "model/cad/SimplePoint.h"

#include <QObject>

#include <vector>

// The state shared by the CAD controller and the snappers: whether snapping
// works in the user coordinate system, and the remembered anchor positions.
class AbstractSnapperOptions : public QObject
{
    Q_OBJECT
public:
    explicit AbstractSnapperOptions(QObject *parent = nullptr) : QObject(parent) {}

    bool useUCS() const { return mUseUCS; }
    // Stores the flag; emits UCSChanged() only when it changes.
    void setUseUCS(bool use);

signals:
    void cachedPositionsChanged();
    void UCSChanged();

private:
    bool mUseUCS = false;
};

// Anchor positions in the order they were remembered, relative to the view's
// origin; a cached-item candidate's cachedIndex indexes them.
template <class Position> class SnapperOptions : public AbstractSnapperOptions
{
public:
    using AbstractSnapperOptions::AbstractSnapperOptions;

    const std::vector<Position> &cachedPositions() const { return mCachedPositions; }
    // Appends position unless one with the same x, y and z is cached already
    // (colour ignored); emits cachedPositionsChanged() when it appends.
    void rememberPosition(const Position &position);
    // Forgets every position; always emits cachedPositionsChanged().
    void forgetPositions();

private:
    std::vector<Position> mCachedPositions;
};

class SnapperOptionsCAD : public SnapperOptions<RenderUtility::SimplePoint>
{
public:
    using SnapperOptions::SnapperOptions;
};

extern template class SnapperOptions<RenderUtility::SimplePoint>;
