#pragma once

#include "model/LoadSaveFormat.h"

#include <memory>

#include <QString>

class HolmvarenMesh;
class HolmvarenPointCloud;
class HolmvarenVolume;

// The format of a file by the end of its name, compared without regard to
// case in a fixed order (the first match wins). Each call makes a new format
// with its defaults; PLY and STL are binary unless the name ends with
// ".ascii.ply" or ".ascii.stl". An unknown suffix throws std::invalid_argument.

// ".ply", ".txt", ".koo", ".xyz", ".dsv", ".csv", ".cl3", ".pts", ".las",
// ".laz" (".zlas" has no codec and is unsupported);
// "PointCloud - Unsupported format".
std::shared_ptr<LoadSaveFormat<HolmvarenPointCloud>> pointCloudFormatForFile(const QString &fileName);
// ".ply", ".txt", ".koo", ".dxf", ".stl", ".obj", ".dae", ".tif", ".tiff",
// ".xml"; "Mesh - Unsupported format".
std::shared_ptr<LoadSaveFormat<HolmvarenMesh>> meshFormatForFile(const QString &fileName);
// ".json", ".Kvvolume", ".xml"; "Volume - Unsupported format".
std::shared_ptr<LoadSaveFormat<HolmvarenVolume>> volumeFormatForFile(const QString &fileName);

// True for the delimited-text suffixes (".txt", ".koo", ".xyz", ".csv",
// ".dsv", ".pts"), which are imported through the column-mapped importer.
bool isDelimitedTextFile(const QString &fileName);
