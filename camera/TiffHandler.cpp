#include "camera/TiffHandler.h"

#include <geotiffio.h>
#include <xtiffio.h>
#include <tiffio.h>

#include <mutex>

TIFFHandler::TIFFHandler(const QString &path, bool geoKeys, const char *mode) : mGeoKeys(geoKeys)
{
    static std::once_flag registered;
    std::call_once(registered, XTIFFInitialize);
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
