#pragma once

// The point files of CAD data: TXT and KOO (save and load) and PLY (load).
// One point per line: name, x, y, z, [red, green, blue,] [code]; names and
// codes holding the separator are quoted. A load puts the file's points on
// one layer named after the file.

#include "io/formats/DelimitedTextFormats.h"
#include "io/formats/PLYLoadSaveFormat.h"
#include "model/cad/HolmvarenGeometryData.h"

template <>
LoadSaveResult TXTLoadSaveFormat<HolmvarenGeometryData>::save(LoadSaveOptions &options,
                                                              const HolmvarenGeometryData &data) const;
template <>
LoadSaveResult TXTLoadSaveFormat<HolmvarenGeometryData>::load(LoadSaveOptions &options,
                                                              std::shared_ptr<HolmvarenGeometryData> &data) const;
template <>
LoadSaveResult KOOLoadSaveFormat<HolmvarenGeometryData>::save(LoadSaveOptions &options,
                                                              const HolmvarenGeometryData &data) const;
template <>
LoadSaveResult KOOLoadSaveFormat<HolmvarenGeometryData>::load(LoadSaveOptions &options,
                                                              std::shared_ptr<HolmvarenGeometryData> &data) const;
template <>
LoadSaveResult PLYLoadSaveFormat<HolmvarenGeometryData>::save(LoadSaveOptions &options,
                                                              const HolmvarenGeometryData &data) const;
template <>
LoadSaveResult PLYLoadSaveFormat<HolmvarenGeometryData>::load(LoadSaveOptions &options,
                                                              std::shared_ptr<HolmvarenGeometryData> &data) const;

// Splits a point-file line at separator; a field wrapped in double quotes
// keeps the separators inside it and loses its quotes.
QStringList splitPointFileLine(const QString &line, QChar separator);
