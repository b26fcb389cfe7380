#pragma once

#include "model/LoadSaveFormat.h"

#include <memory>
#include <optional>
#include <set>

#include <QChar>

class HolmvarenMesh;
class HolmvarenPointCloud;

// Text files of one point (or mesh vertex) per line, fields joined by a
// separator, coordinates in fixed notation in the handler's units with "."
// as decimal point whatever the locale. Only saves here; the loads of TXT
// and KOO throw "Not implemented", the others answer "unknown format".

// [n] X Y Z [NX NY NZ] [R G B] (meshes: X Y Z [R G B]).
template <typename T> class TXTLoadSaveFormat : public LoadSaveFormat<T>
{
public:
    bool pointName = false;
    // Geometry data only.
    bool pointCode = false;
    bool colors = false;
    bool normals = false;
    int decimalPlaces = 3;
    QChar separator = QLatin1Char(' ');
    // Geometry data only: the layers written; all when absent.
    std::optional<std::set<int>> layers;

    LoadSaveResult save(LoadSaveOptions &options, const T &object) const override;
    LoadSaveResult load(LoadSaveOptions &options, std::shared_ptr<T> &object) const override;
};

// [n] X Y Z [R G B] (meshes: X Y Z [R G B]).
template <typename T> class XYZLoadSaveFormat : public LoadSaveFormat<T>
{
public:
    bool colors = true;
    bool pointName = false;
    int decimalPlaces = 3;
    QChar separator = QLatin1Char(',');

    LoadSaveResult save(LoadSaveOptions &options, const T &object) const override;
    LoadSaveResult load(LoadSaveOptions &options, std::shared_ptr<T> &object) const override;
};

// n X Y Z: the point number is always written for clouds and meshes.
template <typename T> class KOOLoadSaveFormat : public LoadSaveFormat<T>
{
public:
    QChar separator = QLatin1Char(' ');
    bool pointName = true;
    bool colors = false;
    // Geometry data only.
    bool pointCode = false;
    int decimalPlaces = 3;
    // Geometry data only: the layers written; all when absent.
    std::optional<std::set<int>> layers;

    LoadSaveResult save(LoadSaveOptions &options, const T &object) const override;
    LoadSaveResult load(LoadSaveOptions &options, std::shared_ptr<T> &object) const override;
};

// X Y Z [R G B] of a point cloud (".csv", ".dsv").
class CSVLoadSaveFormat : public LoadSaveFormat<HolmvarenPointCloud>
{
public:
    QChar separator = QLatin1Char(',');
    bool colors = true;
    int decimalPlaces = 3;

    LoadSaveResult save(LoadSaveOptions &options, const HolmvarenPointCloud &cloud) const override;
    LoadSaveResult load(LoadSaveOptions &options, std::shared_ptr<HolmvarenPointCloud> &cloud) const override;
};

// X Y Z [R G B] of a point cloud (".pts").
class PTSLoadSaveFormat : public LoadSaveFormat<HolmvarenPointCloud>
{
public:
    bool colors = true;
    int decimalPlaces = 3;
    QChar separator = QLatin1Char(',');

    LoadSaveResult save(LoadSaveOptions &options, const HolmvarenPointCloud &cloud) const override;
    LoadSaveResult load(LoadSaveOptions &options, std::shared_ptr<HolmvarenPointCloud> &cloud) const override;
};

extern template class TXTLoadSaveFormat<HolmvarenPointCloud>;
extern template class TXTLoadSaveFormat<HolmvarenMesh>;
extern template class XYZLoadSaveFormat<HolmvarenPointCloud>;
extern template class XYZLoadSaveFormat<HolmvarenMesh>;
extern template class KOOLoadSaveFormat<HolmvarenPointCloud>;
extern template class KOOLoadSaveFormat<HolmvarenMesh>;
