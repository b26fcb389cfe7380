#include "io/raster/GeoKeys.h"

#include "crs/CrsRegistry.h"

#include <geokeys.h>
#include <geotiffio.h>
#include <tiffio.h>

bool writeProjectedGeoKeys(TIFF *tif, GTIF *gtif, double factor)
{
    GTIFKeySet(gtif, GTModelTypeGeoKey, TYPE_SHORT, 1, ModelTypeProjected);
    GTIFKeySet(gtif, GTRasterTypeGeoKey, TYPE_SHORT, 1, RasterPixelIsArea);
    GTIFKeySet(gtif, ProjectedCSTypeGeoKey, TYPE_SHORT, 1, KvUserDefined);
    if (const crs::Unit *unit = crs::unitForFactor(factor))
        GTIFKeySet(gtif, ProjLinearUnitsGeoKey, TYPE_SHORT, 1, int(unit->code()));
    else
        GTIFKeySet(gtif, ProjLinearUnitSizeGeoKey, TYPE_DOUBLE, 1, factor);
    return GTIFWriteKeys(gtif) != 0 && TIFFFlush(tif) == 1;
}
