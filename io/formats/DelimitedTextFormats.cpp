#include "io/formats/DelimitedTextFormats.h"

#include "io/formats/FileCoordinates.h"
#include "io/formats/FormatProgress.h"
#include "io/formats/LoadSaveMessages.h"
#include "io/formats/NumberText.h"
#include "io/formats/SaveFile.h"
#include "model/HolmvarenMesh.h"
#include "model/HolmvarenPointCloud.h"

#include <type_traits>

namespace {

struct LineLayout
{
    bool number = false;
    bool normals = false;
    bool colors = false;
    int decimals = 3;
    QChar separator = QLatin1Char(' ');
};

// X Y Z [R G B]; the other formats add their columns to it.
LineLayout coordinatesAndColors(bool colors, int decimals, QChar separator)
{
    LineLayout layout;
    layout.colors = colors;
    layout.decimals = decimals;
    layout.separator = separator;
    return layout;
}

template <typename T> constexpr bool kIsMesh = std::is_same_v<T, HolmvarenMesh>;

// Writes one line per live point of cloud; the mesh forms write its vertices.
LoadSaveResult writeLines(const LoadSaveOptions &options, const HolmvarenCloud &cloud, const LineLayout &layout,
                          const QString &label, bool mesh)
{
    const char *errorKey = mesh ? "save_mesh_error" : "save_point_cloud_error";
    const FileCoordinates coordinates(options);
    SaveFile file(options.fileName);
    if (!file.open())
        return loadSaveError(errorKey, label, "file_error");
    FormatProgress progress(options, cloud.size());
    const QByteArray separator = QString(layout.separator).toUtf8();
    const Origin origin = cloud.origin();
    QByteArray &out = file.buffer();
    long long number = 0;
    for (const PointXYZRGBL *point = cloud.pointsBegin(); point != cloud.pointsEnd(); ++point) {
        progress.unit();
        if (layout.number) {
            numbertext::appendInteger(out, ++number);
            out += separator;
        }
        const Eigen::Vector3d position = coordinates.toFile(origin, *point);
        numbertext::appendFixed(out, position.x(), layout.decimals);
        out += separator;
        numbertext::appendFixed(out, position.y(), layout.decimals);
        out += separator;
        numbertext::appendFixed(out, position.z(), layout.decimals);
        if (layout.normals) {
            for (float value : {point->normalX, point->normalY, point->normalZ}) {
                out += separator;
                numbertext::appendFixed(out, value, layout.decimals);
            }
        }
        if (layout.colors) {
            for (int value : {point->red, point->green, point->blue}) {
                out += separator;
                numbertext::appendInteger(out, value);
            }
        }
        out += '\n';
        file.flushIfFull();
    }
    if (!file.commit())
        return loadSaveError(errorKey, label, "write_error");
    return {};
}

} // namespace

template <typename T> LoadSaveResult TXTLoadSaveFormat<T>::save(LoadSaveOptions &options, const T &object) const
{
    LineLayout layout = coordinatesAndColors(colors, decimalPlaces, separator);
    layout.number = pointName && !kIsMesh<T>;
    layout.normals = normals && !kIsMesh<T>;
    return writeLines(options, object, layout, QStringLiteral("TXT"), kIsMesh<T>);
}

template <typename T> LoadSaveResult TXTLoadSaveFormat<T>::load(LoadSaveOptions &, std::shared_ptr<T> &) const
{
    throwNotImplemented();
}

template <typename T> LoadSaveResult XYZLoadSaveFormat<T>::save(LoadSaveOptions &options, const T &object) const
{
    LineLayout layout = coordinatesAndColors(colors, decimalPlaces, separator);
    layout.number = pointName && !kIsMesh<T>;
    return writeLines(options, object, layout, QStringLiteral("XYZ"), kIsMesh<T>);
}

template <typename T> LoadSaveResult XYZLoadSaveFormat<T>::load(LoadSaveOptions &, std::shared_ptr<T> &) const
{
    return unknownFormatLoad();
}

template <typename T> LoadSaveResult KOOLoadSaveFormat<T>::save(LoadSaveOptions &options, const T &object) const
{
    LineLayout layout = coordinatesAndColors(false, decimalPlaces, separator);
    layout.number = true;
    return writeLines(options, object, layout, QStringLiteral("KOO"), kIsMesh<T>);
}

template <typename T> LoadSaveResult KOOLoadSaveFormat<T>::load(LoadSaveOptions &, std::shared_ptr<T> &) const
{
    throwNotImplemented();
}

LoadSaveResult CSVLoadSaveFormat::save(LoadSaveOptions &options, const HolmvarenPointCloud &cloud) const
{
    return writeLines(options, cloud, coordinatesAndColors(colors, decimalPlaces, separator), QStringLiteral("CSV"),
                      false);
}

LoadSaveResult CSVLoadSaveFormat::load(LoadSaveOptions &, std::shared_ptr<HolmvarenPointCloud> &) const
{
    return unknownFormatLoad();
}

LoadSaveResult PTSLoadSaveFormat::save(LoadSaveOptions &options, const HolmvarenPointCloud &cloud) const
{
    return writeLines(options, cloud, coordinatesAndColors(colors, decimalPlaces, separator), QStringLiteral("PTS"),
                      false);
}

LoadSaveResult PTSLoadSaveFormat::load(LoadSaveOptions &, std::shared_ptr<HolmvarenPointCloud> &) const
{
    return unknownFormatLoad();
}

template class TXTLoadSaveFormat<HolmvarenPointCloud>;
template class TXTLoadSaveFormat<HolmvarenMesh>;
template class XYZLoadSaveFormat<HolmvarenPointCloud>;
template class XYZLoadSaveFormat<HolmvarenMesh>;
template class KOOLoadSaveFormat<HolmvarenPointCloud>;
template class KOOLoadSaveFormat<HolmvarenMesh>;
