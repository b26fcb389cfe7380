#pragma once

struct tiff;
struct gtiff;

// Sets and writes the GeoTIFF keys of the program's rasters (projected,
// pixel is area, user-defined CRS, and the linear unit: its code when the
// unit table has one of factor metres, else the factor itself), then flushes
// the file; false when either fails. Include only from .cpp files.
bool writeProjectedGeoKeys(struct tiff *tif, struct gtiff *gtif, double factor);
