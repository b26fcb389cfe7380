#pragma once

#include "model/LoadSaveFormat.h"
#include "model/cad/HolmvarenGeometryData.h"

#include <QString>

#include <memory>

class CsHandler;

namespace Approximator {
class Proxy;
}

// The format of a CAD file by its suffix (".dxf", ".txt", ".koo", ".ply", ".xml",
// compared without case). Throws std::invalid_argument "Geometry data -
// Unsupported format" for any other name.
std::shared_ptr<LoadSaveFormat<HolmvarenGeometryData>> geometryDataFormatForFile(const QString &fileName);

// One save through format; throws std::invalid_argument with the result's
// messages joined by single blanks when it failed.
LoadSaveResult writeGeometryDataFile(const std::shared_ptr<LoadSaveFormat<HolmvarenGeometryData>> &format,
                                     const HolmvarenGeometryData &data, const QString &path,
                                     Approximator::Proxy *progress, const CsHandler &handler);

// One load through format into data, which is created first when null (and
// stays in the pointer when the load then fails); throws as the save.
LoadSaveResult readGeometryDataFile(const std::shared_ptr<LoadSaveFormat<HolmvarenGeometryData>> &format,
                                    HolmvarenGeometryData::Ptr &data, const QString &path,
                                    Approximator::Proxy *progress, const CsHandler &handler);
