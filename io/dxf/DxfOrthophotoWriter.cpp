#include "io/dxf/DXFLoadSaveFormat.h"

#include "io/dxf/DxfWriter.h"
#include "io/formats/FormatProgress.h"
#include "io/formats/LoadSaveMessages.h"
#include "io/formats/SaveFile.h"
#include "model/HolmvarenDOF.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <map>
#include <mutex>

namespace {

const QString kLabel = QStringLiteral("DXF");

LoadSaveResult fileError()
{
    return loadSaveError("save_dof_error", kLabel, "file_error");
}

bool savePng(const QImage &image, const QString &path)
{
    SaveFile file(path);
    return file.open() && image.save(&file.device(), "PNG") && file.commit();
}

} // namespace

LoadSaveResult DXFLoadSaveFormat<HolmvarenDOF>::save(LoadSaveOptions &options, const HolmvarenDOF &orthophoto) const
{
    const std::vector<HolmvarenDOF::Subimage> &tiles = orthophoto.subimages();
    SaveFile file(options.fileName);
    if (!file.open())
        return fileError();
    FormatProgress progress(options, tiles.size() + 1);
    const QFileInfo info(options.fileName);
    const QString base = info.completeBaseName();
    const QDir folder(info.absolutePath());
    const int digits = QString::number(tiles.size()).size();
    const Eigen::Vector2d scale = orthophoto.worldInfo().scale;
    std::map<const HolmvarenDOF::Subimage *, QString> pngs;
    {
        DxfWriter writer(&file.device());
        writer.writeHeader({});
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            const HolmvarenDOF::Subimage &tile = tiles[i];
            const QString name = base + QStringLiteral("_img") + QString::number(i + 1).rightJustified(digits, '0');
            const QPointF corner = tile.pixelToWorld(QPointF(0.0, double(tile.height())));
            writer.writeImage(QStringLiteral("0"), {corner.x(), corner.y(), 0.0}, {scale.x(), 0.0, 0.0},
                              {0.0, -scale.y(), 0.0}, name, QStringLiteral("./") + name + QStringLiteral(".png"),
                              static_cast<std::uint32_t>(tile.width()), static_cast<std::uint32_t>(tile.height()),
                              scale.x(), scale.y());
            pngs[&tile] = folder.filePath(name + QStringLiteral(".png"));
        }
        writer.finish();
        if (writer.failed())
            return loadSaveError("save_dof_error", kLabel, "write_error");
    }
    if (!file.commit())
        return loadSaveError("save_dof_error", kLabel, "write_error");
    progress.unit();

    std::mutex lock;
    bool failed = false;
    const auto decodeFailures =
        HolmvarenDOF::Subimage::parallelDecode(tiles, [&](const HolmvarenDOF::Subimage *tile, const QImage &image) {
            const bool saved = savePng(image, pngs.at(tile));
            std::lock_guard<std::mutex> guard(lock);
            failed = failed || !saved;
        });
    progress.units(tiles.size());
    if (failed || !decodeFailures.empty())
        return fileError();
    return LoadSaveResult{};
}

LoadSaveResult DXFLoadSaveFormat<HolmvarenDOF>::load(LoadSaveOptions &, std::shared_ptr<HolmvarenDOF> &) const
{
    throwNotImplemented();
}
