#pragma once

#include "camera/mvg/image/Pixel.h"
#include "nurvo/HalfAngles.h"
#include "nurvo/Image.h"

#include <Eigen/Core>

#include <istream>
#include <string>

// Per-view rasters on disk. A map file (suffix "bin") is the header
// "width;height;depth;" in decimal followed by height x width pixels of depth
// bytes each, little-endian, row after row; nothing follows. The readers take
// the expected size of the view the raster belongs to and return false (with at
// most one line on standard error) for a missing, short or mismatched file.
// Any other suffix is decoded as an image file (PNM, PNG, JPEG, TIFF).

// Reads and tests the header of a map file; on success the stream stands at
// the first body byte. outWidth and outHeight (optional) receive the size read
// even when the test then fails.
bool checkMapHeader(std::istream &in, int width, int height, int depth, int *outWidth = nullptr,
                    int *outHeight = nullptr);

// Grey intensities 0 to 1 (colour files by 0.3 R + 0.59 G + 0.11 B).
bool readFloatImage(const std::string &path, Image<float> &image, int width, int height);
bool readByteImage(const std::string &path, Image<unsigned char> &image, int width, int height);
bool readColorImage(const std::string &path, Image<mvg::image::RGBColor> &image, int width, int height);
// Normal maps are map files only; a non-empty image file is a failed read.
bool readHalfAngleImage(const std::string &path, Image<HalfAngles> &image, int width, int height);

// Resizes normals to the size of angles and decodes every pixel.
void normalsFromHalfAngles(const Image<HalfAngles> &angles, Image<Eigen::Vector3f> &normals);

// Writes a byte image: a map file for the suffix "bin" (any case), otherwise an
// image file by suffix (JPEG at quality 100); an unknown suffix writes nothing.
// Throws nurvo::IOError naming the path when the file cannot be written; an
// existing file is replaced only by a complete one.
void writeImage(const std::string &path, const Image<unsigned char> &image);

// Writes a map file of width x height pixels of depth bytes from data through
// a temporary file renamed over path. Throws nurvo::IOError naming the path.
void writeMapFile(const std::string &path, int width, int height, int depth, const void *data);

// Returns the text after the last "." of the file name of path, or "" when the
// name has no "." or only a leading one.
std::string pathSuffix(const std::string &path);
