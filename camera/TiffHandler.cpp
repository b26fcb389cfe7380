#include "camera/TiffHandler.h"

#include <geotiffio.h>
#include <xtiffio.h>
#include <tiffio.h>

TIFFHandler::TIFFHandler(const QString &path, bool geoKeys, const char *mode) : mGeoKeys(geoKeys)
{
    XTIFFInitialize();
    mTiff = TIFFOpen(path.toUtf8().constData(), mode);
    // libgeotiff needs an open file to attach the keys to.
    if (geoKeys && mTiff)
        mGtif = GTIFNew(mTiff);
}

TIFFHandler::~TIFFHandler()
{
    close();
}

bool TIFFHandler::isValid() const
{
    return mTiff && (!mGeoKeys || mGtif);
}

void TIFFHandler::close()
{
    if (mGtif) {
        GTIFFree(mGtif);
        mGtif = nullptr;
    }
    if (mTiff) {
        XTIFFClose(mTiff);
        mTiff = nullptr;
    }
}
