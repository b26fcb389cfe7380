#pragma once

#include "model/GeoreferencedImage.h"
#include "core/BitGrid.h"
#include "core/HolmvarenRenderedObject.h"
#include "model/OrthophotoWorldInfo.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QDataStream>
#include <QDir>
#include <QImage>
#include <QMetaType>
#include <QObject>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <Eigen/Core>

class AbstractImageContainer;
class HolmvarenImageSet;

// An orthophoto (DOF): one georeferenced pixel grid whose pixels live in
// tiles, each holding its image (normally compressed) at a pixel offset.
// Tiles are decoded one at a time on demand, never the whole orthophoto.
// Every tile's owner is this orthophoto; after construction from tiles and
// setSubimages the smallest tile offsets are 0. Nothing here locks.
class HolmvarenDOF : public QObject, public GeoreferencedImage, public HolmvarenRenderedObject
{
    Q_OBJECT
    Q_INTERFACES(HolmvarenRenderedObject)

public:
    using Ptr = std::shared_ptr<HolmvarenDOF>;
    using Vector = std::vector<Ptr>;

    // What a calculated tile was made from; shared by the tiles of one block.
    struct Data
    {
        std::shared_ptr<HolmvarenImageSet> imageSet;
        // Local origin of the calculation.
        Eigen::Vector3d origin = Eigen::Vector3d::Zero();
        // Surface grid of the calculation.
        Eigen::MatrixXd dsmMatrix;
        float cellSize = 0.0f;
        std::int32_t cellResolution = 0;
        QPoint minCorner;
        QPoint maxCorner;
        // Gain factors by key.
        std::map<std::uint64_t, double> gains;

        // Never stored: the projection of the grid into the photographs and
        // the choice of photograph per cell, built by the orthophoto
        // calculation before a block is rendered and dropped after it.
        bool prepared = false;
        // Per view id: pixel coordinates of the nodes of projectedWindow
        // (NaN where the node is not seen); entry (i, j) is node
        // (window top + i, window left + j).
        std::map<std::uint64_t, Eigen::MatrixXf> projectedX;
        std::map<std::uint64_t, Eigen::MatrixXf> projectedY;
        // Per view id: the node rows and columns (inclusive) that hold every node the view sees.
        std::map<std::uint64_t, QRect> projectedWindow;
        // Per view id, over all (rows - 1) x (columns - 1) cells of dsmMatrix.
        std::map<std::uint64_t, BitGrid> projectableCells;
        std::map<std::uint64_t, BitGrid> chosenCells;

        // Empties the maps above and clears prepared.
        void dropPrepared();
    };

    // One tile. Its pixel p is the owner's pixel p + offset; every mapping
    // goes through the owner, which must be set (except for width, height,
    // containsPixel, construction, assignment and destruction).
    class Subimage : public GeoreferencedImage
    {
    public:
        // An empty compressed container, offset (0, 0), no data, no owner.
        Subimage();
        // Compresses image into a new compressed container.
        Subimage(const QImage &image, const QPoint &offset, const std::shared_ptr<Data> &data, HolmvarenDOF *owner);
        // Clones container.
        Subimage(const AbstractImageContainer &container, const QPoint &offset, const std::shared_ptr<Data> &data,
                 HolmvarenDOF *owner);
        // Clones the container, shares data; the copy has no owner.
        Subimage(const Subimage &other);
        // Takes container and data; keeps the owner.
        Subimage(Subimage &&other) noexcept;
        // Clones the container, shares data, keeps its own owner.
        Subimage &operator=(const Subimage &other);
        // Takes container and data; copies the owner.
        Subimage &operator=(Subimage &&other) noexcept;
        ~Subimage() override;

        QPointF worldToPixel(const QPointF &world) const override;
        QPointF pixelToWorld(const QPointF &pixel) const override;
        Eigen::Vector2d worldToPixel(const Eigen::Vector3d &point) const override;
        Eigen::Vector3d pixelToWorld3D(const QPointF &pixel) const override;
        std::size_t width() const override;
        std::size_t height() const override;
        double worldWidth() const override;
        double worldHeight() const override;
        // Top-left at the world position of the tile's outer corner; height negative for north-up.
        QRectF worldRect() const override;

        // A failure to decode one tile: the tile (inside the caller's vector) and why.
        struct DecodeFailure
        {
            const Subimage *subimage = nullptr;
            QString message;
        };
        using DecodeFailures = std::vector<DecodeFailure>;

        // Decodes the tiles in parallel and hands each decoded image to
        // callback, from several threads at once and in no defined order; the
        // image is valid only during the call. A tile that fails to decode
        // (or decodes to no image) is not handed over but reported in the
        // result, in vector order, and the others go on. An exception thrown
        // by callback cancels the tiles not yet started and is rethrown.
        static DecodeFailures
        parallelDecode(const std::vector<Subimage> &tiles,
                       const std::function<void(const Subimage *, const QImage &)> &callback);
        // The same, delivering pixmaps made on the worker threads.
        static DecodeFailures
        parallelDecode(const std::vector<Subimage> &tiles,
                       const std::function<void(const Subimage *, const QPixmap &)> &callback);

        // Never null except in a moved-from tile.
        std::unique_ptr<AbstractImageContainer> container;
        QPoint offset;
        std::shared_ptr<Data> data;
        HolmvarenDOF *dof = nullptr;
    };

    // Empty name, not rendered, no tiles, the default world info, generated.
    HolmvarenDOF();
    // Takes the tiles, becomes their owner and normalises their offsets.
    HolmvarenDOF(std::vector<Subimage> &&subimages, const OrthophotoWorldInfo &worldInfo, const QString &name);
    ~HolmvarenDOF() override;

    void notifyNameChanged() override;
    void notifyRenderChanged() override;

    double worldWidth() const override;
    double worldHeight() const override;
    // From half a pixel out of the centre of the top-left pixel; height negative for north-up.
    QRectF worldRect() const override;
    QPointF worldToPixel(const QPointF &world) const override;
    QPointF pixelToWorld(const QPointF &pixel) const override;
    Eigen::Vector2d worldToPixel(const Eigen::Vector3d &point) const override;
    Eigen::Vector3d pixelToWorld3D(const QPointF &pixel) const override;
    // The extent of the tiles: largest offset + size.
    std::size_t width() const override;
    std::size_t height() const override;
    QSize imageSize() const;

    std::vector<Subimage> &subimages() { return mSubimages; }
    const std::vector<Subimage> &subimages() const { return mSubimages; }
    OrthophotoWorldInfo &worldInfo() { return mWorldInfo; }
    const OrthophotoWorldInfo &worldInfo() const { return mWorldInfo; }
    // Absolute pixel sizes.
    double resolution() const;
    double resolutionY() const;
    bool hasData() const;
    // The data of the first tile that has some; null when none has.
    std::shared_ptr<Data> firstData() const;
    // Points the image set of every tile's data at dir (used when the
    // project's paths are rebased).
    void setImageDirectory(const QDir &dir);
    bool isGenerated() const { return mGenerated; }
    void setGenerated(bool generated) { mGenerated = generated; }

    // The world info of a grid whose top-left pixel is this orthophoto's pixel p.
    OrthophotoWorldInfo worldInfoAt(const QPoint &p) const;
    // Moves the smallest tile offsets to 0 and shifts the world info so no
    // pixel moves in the world; emits nothing.
    void normalizeSubimageOffsets();
    // Replaces the tiles by copies, owns and normalises them, sets generated
    // and emits dofModelChanged().
    void setSubimages(const std::vector<Subimage> &subimages);

    // Decodes the tiles of every orthophoto (none may be null) as
    // Subimage::parallelDecode does; failures are listed orthophoto by orthophoto.
    static Subimage::DecodeFailures
    parallelDecodeSubimages(const std::vector<Ptr> &orthophotos,
                            const std::function<void(const Subimage *, const QImage &)> &callback);
    static Subimage::DecodeFailures
    parallelDecodeSubimages(const std::vector<Ptr> &orthophotos,
                            const std::function<void(const Subimage *, const QPixmap &)> &callback);

signals:
    void dofNameChanged();
    void dofRenderChanged(bool reset_view);
    void dofModelChanged();

private:
    std::vector<Subimage> mSubimages;
    OrthophotoWorldInfo mWorldInfo;
    bool mGenerated = true;
};

// Write and read nothing: they let the pointer type be a streamable meta-type.
QDataStream &operator<<(QDataStream &stream, const HolmvarenDOF::Ptr &dof);
QDataStream &operator>>(QDataStream &stream, HolmvarenDOF::Ptr &dof);

Q_DECLARE_METATYPE(HolmvarenDOF::Ptr)
