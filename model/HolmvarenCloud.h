#pragma once

#include "core/HolmvarenRenderedObject.h"
#include "model/Origin.h"
#include "model/PointXYZRGBL.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include <QFlags>
#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QPolygonF>
#include <QStringList>
#include <QVector>

#include <Eigen/Core>

// Base of point clouds and meshes: a shared vector of point records relative
// to a double-precision origin, with an edit history that removes points by
// moving them behind the live range. One thread changes a cloud at a time;
// nothing here locks.
class HolmvarenCloud : public QObject, public HolmvarenRenderedObject
{
    Q_OBJECT
    Q_INTERFACES(HolmvarenRenderedObject)

public:
    using Ptr = std::shared_ptr<HolmvarenCloud>;
    using PointVector = std::vector<PointXYZRGBL>;
    using IndexList = std::vector<std::size_t>;
    // (first, second) per history state, see history().
    using HistoryEntry = QPair<qint64, qint64>;
    using History = QVector<HistoryEntry>;
    using Matrix34d = Eigen::Matrix<double, 3, 4>;

    // The step byte limits the history to this many states.
    static constexpr int MaxHistoryStates = 256;

    enum ChangeType {
        ChangeLabels = 0x01,
        ChangePositions = 0x02,
        ChangeColors = 0x04,
        ChangeNormals = 0x08,
        ChangeName = 0x10,
        ChangeAll = 0x1F,
    };
    Q_DECLARE_FLAGS(ChangeTypes, ChangeType)
    Q_FLAG(ChangeTypes)

    // Result of a file format operation: code 1 success; a code with bit 4 set failed.
    struct LoadSaveResult
    {
        int code = 1;
        QStringList messages;
    };

    HolmvarenCloud();
    ~HolmvarenCloud() override;
    HolmvarenCloud(const HolmvarenCloud &) = delete;
    HolmvarenCloud &operator=(const HolmvarenCloud &) = delete;

    // Size and access. Nothing checks indices.
    std::size_t size() const;
    std::size_t pointCount() const { return size(); }
    PointXYZRGBL *pointsBegin() { return mPoints->data(); }
    const PointXYZRGBL *pointsBegin() const { return mPoints->data(); }
    PointXYZRGBL *pointsEnd() { return mPoints->data() + size(); }
    const PointXYZRGBL *pointsEnd() const { return mPoints->data() + size(); }
    // Stored point i; i may address a removed point.
    PointXYZRGBL &point(std::size_t i) { return (*mPoints)[i]; }
    const PointXYZRGBL &point(std::size_t i) const { return (*mPoints)[i]; }
    // All stored points, live ones first. The vector object is never replaced,
    // so computations may keep their own share of it.
    const std::shared_ptr<PointVector> &points() const { return mPoints; }
    std::size_t storedCount() const { return mPoints->size(); }

    bool isModified() const { return mModified; }
    void setModified(bool modified) { mModified = modified; }
    const Origin &origin() const { return mOrigin; }
    bool hasNormals() const { return mHasNormals; }
    void setHasNormals(bool hasNormals) { mHasNormals = hasNormals; }
    int id() const { return mId; }
    void setId(int id) { mId = id; }

    // Entry k: for every state but the last, first = live count of state
    // k + 1 and second = points removed by the step k -> k + 1; for the last
    // state first = 0 and second = its live count.
    const History &history() const { return mHistory; }
    int historyIndex() const { return mHistoryIndex; }
    // Returns true when history is non-empty, holds at most MaxHistoryStates
    // entries, index addresses one of them and every entry's counts are
    // non-negative with a sum of at most stored.
    static bool isValidHistory(const History &history, int index, std::size_t stored);
    // Replaces the history as stored by a file; step bytes are not touched.
    // Throws std::invalid_argument when isValidHistory fails for the stored points.
    void setHistory(const History &history, int index);

    // Fills the corners of the live points (local coordinates) and returns the centre.
    Eigen::Vector3d boundingBox(Eigen::Vector3d &min, Eigen::Vector3d &max) const;
    // True when the stored points carry more than one colour, or there are at most one.
    bool hasDistinctColors() const;

    // Labels and selection of stored point i; these emit nothing.
    bool isPointSelected(std::size_t i) const { return point(i).isSelected(); }
    void setPointSelected(std::size_t i, bool selected) { point(i).setSelected(selected); }
    std::uint8_t pointCode(std::size_t i) const { return point(i).code(); }
    void setPointCode(std::size_t i, std::uint8_t code) { point(i).setCode(code); }
    // Sets the flag of each listed stored point; emits ChangeLabels.
    void setPointsSelected(const std::shared_ptr<IndexList> &indices, bool selected);
    // Sets the flag of the live points inside any polygon (project
    // coordinates, odd-even rule on x and y); emits ChangeAll.
    void selectInPolygons(const std::vector<QPolygonF> &polygons, bool selected);
    // Selects exactly the listed stored points and clears every other flag;
    // throws std::out_of_range for an index beyond the stored points (then
    // nothing changes). Emits ChangeAll.
    void selectPoints(const std::set<std::uint32_t> &indices);

    // Appends a copy of point behind the stored points; with resetHistory
    // every stored point becomes live.
    void addPoint(const PointXYZRGBL &point, bool resetHistory);
    // One history state covering every stored point; step bytes become 0.
    void resetHistory();
    bool canUndo() const { return mHistoryIndex > 0; }
    bool canRedo() const { return mHistoryIndex < mHistory.size() - 1; }
    bool undoAndNotify();
    bool redoAndNotify();
    // Removes every live point not listed, unless every live point is listed; emits ChangeAll.
    void removePointsAndNotify(const std::shared_ptr<IndexList> &kept);

    // Re-expresses every stored point relative to origin without moving it; emits nothing.
    void setOrigin(const Origin &origin);
    // Moves the origin, and with it every point, by (dx, dy, dz); emits nothing.
    void translateOrigin(double dx, double dy, double dz);

    virtual void clear();
    // Drops removed points and every undo state for good; emits ChangeAll.
    virtual void compact();
    virtual bool undo();
    virtual bool redo();
    // One history step keeping the listed live points (distinct, each < size()).
    virtual void removePoints(const std::shared_ptr<IndexList> &kept);
    virtual void removePointsBySelection(bool selected);
    // Clears the flag of every live point; emits ChangeLabels.
    virtual void clearSelection();
    virtual bool canTransform() const;
    // Applies m (project coordinates) and moves the origin with it; emits ChangeAll.
    virtual void transform(const Matrix34d &m);
    // Applies m and makes origin the new origin; emits ChangeAll.
    virtual void transform(const Matrix34d &m, const Origin &origin);
    void notifyRenderChanged() override;

signals:
    void cloudModelChanged(HolmvarenCloud::ChangeTypes change = ChangeAll);
    void cloudRenderChanged(bool rendered);

protected:
    // Steps 1 and 2 of a removal: discards redo states, makes room for one
    // more state and marks the kept points. May drop the oldest state's
    // removed points from the end of the storage (see storedCount()).
    void beginRemoval(const IndexList &kept);
    // Step 4 of a removal of live points down to kept.
    void finishRemoval(std::size_t live, std::size_t kept);
    void setOriginValue(const Origin &origin) { mOrigin = origin; }

private:
    void dropOldestHistoryState();

    std::shared_ptr<PointVector> mPoints;
    bool mModified = true;
    Origin mOrigin;
    History mHistory;
    int mHistoryIndex = 0;
    bool mHasNormals = false;
    int mId = -1;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(HolmvarenCloud::ChangeTypes)
Q_DECLARE_METATYPE(HolmvarenCloud::ChangeTypes)
