#pragma once

#include <QString>

struct tiff;
struct gtiff;

// Owner of a libtiff handle and, when requested, its libgeotiff key handle.
// Users check isValid() before reading or writing through tiff() and gtif().
// The GeoTIFF tags are registered with libtiff before the first file opens.
class TIFFHandler
{
public:
    // Opens path with a libtiff mode ("r", "w", "w8" for BigTIFF); with
    // geoKeys, also creates the key handle on the opened file.
    TIFFHandler(const QString &path, bool geoKeys, const char *mode);
    virtual ~TIFFHandler();
    TIFFHandler(const TIFFHandler &) = delete;
    TIFFHandler &operator=(const TIFFHandler &) = delete;

    // True when the file is open and, when keys were requested, the key handle exists.
    bool isValid() const;
    struct tiff *tiff() const { return mTiff; }
    struct gtiff *gtif() const { return mGtif; }
    // Frees the key handle, then closes the file.
    void close();

private:
    struct tiff *mTiff = nullptr;
    struct gtiff *mGtif = nullptr;
    bool mGeoKeys;
};

class TIFFReadHandler : public TIFFHandler
{
public:
    using TIFFHandler::TIFFHandler;
};

class TIFFWriteHandler : public TIFFHandler
{
public:
    using TIFFHandler::TIFFHandler;
};
