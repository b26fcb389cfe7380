#include "nurvo/MapFile.h"

#include "camera/mvg/image/ImageConvert.h"
#include "camera/mvg/image/ImageIo.h"
#include "nurvo/IOError.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <locale>
#include <memory>
#include <vector>

namespace {

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool reportMismatch(const char *what, long long read, long long expected)
{
    std::cerr << what << read << " != " << expected << std::endl;
    return false;
}

// Reads the body of a map file of the pixel type T after its header.
template <typename T>
bool readMapFile(const std::string &path, Image<T> &image, int width, int height)
{
    static_assert(sizeof(T) == 1 || sizeof(T) == 3 || sizeof(T) == 4, "map pixels are 1, 3 or 4 bytes");
    std::ifstream in(path, std::ios::binary);
    in.imbue(std::locale::classic());
    int fileWidth = 0, fileHeight = 0;
    if (!checkMapHeader(in, width, height, int(sizeof(T)), &fileWidth, &fileHeight))
        return false;
    image.resize(fileWidth, fileHeight, false);
    const std::streamsize bytes = std::streamsize(fileWidth) * fileHeight * std::streamsize(sizeof(T));
    in.read(reinterpret_cast<char *>(image.data()), bytes);
    return in.gcount() == bytes;
}

// An image file decoded either as colour (3 or 4 channels, alpha applied) or as grey.
struct DecodedImage
{
    bool colour = false;
    Image<mvg::image::RGBColor> rgb;
    Image<unsigned char> grey;
};

double luma(const mvg::image::RGBColor &p)
{
    return 0.3 * p.r() + 0.59 * p.g() + 0.11 * p.b();
}

bool decodeImageFile(const std::string &path, DecodedImage &decoded)
{
    std::vector<unsigned char> pixels;
    int width = 0, height = 0, depth = 0;
    bool ok = mvg::image::ReadImage(path, &pixels, &width, &height, &depth);
    if (ok && (depth == 3 || depth == 4)) {
        decoded.colour = true;
        ok = mvg::image::pixelsToImage(pixels, width, height, depth, &decoded.rgb);
    } else if (ok && depth == 1) {
        ok = mvg::image::pixelsToImage(pixels, width, height, depth, &decoded.grey);
    } else {
        ok = false;
    }
    if (!ok)
        std::cerr << "failed to load image: " << path << std::endl;
    return ok;
}

bool sizeMatches(const std::string &path, int fileWidth, int fileHeight, int width, int height)
{
    if (fileWidth == width && fileHeight == height)
        return true;
    std::cerr << "image size: " << fileWidth << "x" << fileHeight << " != " << width << "x" << height << " ("
              << path << ")" << std::endl;
    return false;
}

// Reads path as a map file or decodes it as an image file, converting the
// decoded pixels with fromColour or fromGrey.
template <typename T, typename FromColour, typename FromGrey>
bool readRaster(const std::string &path, Image<T> &image, int width, int height, FromColour fromColour,
                FromGrey fromGrey)
{
    if (pathSuffix(path) == "bin")
        return readMapFile(path, image, width, height);
    DecodedImage decoded;
    if (!decodeImageFile(path, decoded))
        return false;
    if (decoded.colour) {
        if (!sizeMatches(path, decoded.rgb.Width(), decoded.rgb.Height(), width, height))
            return false;
        mvg::image::convertPixels(decoded.rgb, &image, fromColour);
    } else {
        if (!sizeMatches(path, decoded.grey.Width(), decoded.grey.Height(), width, height))
            return false;
        mvg::image::convertPixels(decoded.grey, &image, fromGrey);
    }
    return true;
}

struct FileCloser
{
    void operator()(std::FILE *file) const
    {
        if (file)
            std::fclose(file);
    }
};

[[noreturn]] void throwWriteError(const std::string &path, int error)
{
    throw nurvo::IOError("Could not write to file " + path + ": " + std::strerror(error));
}

} // namespace

std::string pathSuffix(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0)
        return std::string();
    return name.substr(dot + 1);
}

bool checkMapHeader(std::istream &in, int width, int height, int depth, int *outWidth, int *outHeight)
{
    if (in.fail())
        return false;
    long long fileWidth = 0, fileHeight = 0, fileDepth = 0;
    char separator = 0;
    in >> fileWidth >> separator >> fileHeight >> separator >> fileDepth >> separator;
    if (in.fail())
        return false;
    if (outWidth)
        *outWidth = int(fileWidth);
    if (outHeight)
        *outHeight = int(fileHeight);
    const std::streampos body = in.tellg();
    in.seekg(0, std::ios::end);
    const long long remaining = static_cast<long long>(in.tellg() - body);
    in.seekg(body);
    if (fileWidth != width)
        return reportMismatch("width: ", fileWidth, width);
    if (fileHeight != height)
        return reportMismatch("height: ", fileHeight, height);
    if (fileDepth != depth)
        return reportMismatch("depth: ", fileDepth, depth);
    const long long expected = static_cast<long long>(width) * height * depth;
    if (remaining != expected)
        return reportMismatch("bytes: ", remaining, expected);
    return true;
}

bool readFloatImage(const std::string &path, Image<float> &image, int width, int height)
{
    // Grey files are scaled like colour files so that every image of a
    // workspace has intensities from 0 to 1.
    return readRaster(
        path, image, width, height, [](const mvg::image::RGBColor &p) { return float(luma(p) / 255.0); },
        [](unsigned char v) { return float(v / 255.0); });
}

bool readByteImage(const std::string &path, Image<unsigned char> &image, int width, int height)
{
    return readRaster(
        path, image, width, height,
        [](const mvg::image::RGBColor &p) { return static_cast<unsigned char>(luma(p)); },
        [](unsigned char v) { return v; });
}

bool readColorImage(const std::string &path, Image<mvg::image::RGBColor> &image, int width, int height)
{
    return readRaster(
        path, image, width, height, [](const mvg::image::RGBColor &p) { return p; },
        [](unsigned char v) { return mvg::image::RGBColor(v); });
}

bool readHalfAngleImage(const std::string &path, Image<HalfAngles> &image, int width, int height)
{
    if (pathSuffix(path) == "bin")
        return readMapFile(path, image, width, height);
    DecodedImage decoded;
    if (!decodeImageFile(path, decoded))
        return false;
    if (decoded.rgb.size() == 0 && decoded.grey.size() == 0) {
        image.resize(0, 0);
        return true;
    }
    std::cerr << "not a normal map: " << path << std::endl;
    return false;
}

void normalsFromHalfAngles(const Image<HalfAngles> &angles, Image<Eigen::Vector3f> &normals)
{
    mvg::image::convertPixels(angles, &normals,
                              [](const HalfAngles &pair) { return normalFromHalfAngles(pair.x(), pair.y()); });
}

void writeMapFile(const std::string &path, int width, int height, int depth, const void *data)
{
    const std::string temporary = path + ".part";
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(temporary.c_str(), "wb"));
    if (!file)
        throwWriteError(path, errno);
    const std::string header = std::to_string(width) + ";" + std::to_string(height) + ";" + std::to_string(depth) + ";";
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * std::size_t(depth);
    bool ok = std::fwrite(header.data(), 1, header.size(), file.get()) == header.size();
    ok = ok && (bytes == 0 || std::fwrite(data, 1, bytes, file.get()) == bytes);
    ok = ok && std::fflush(file.get()) == 0;
    int error = errno;
    const int closed = std::fclose(file.release());
    if (ok && closed != 0) {
        ok = false;
        error = errno;
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        std::remove(temporary.c_str());
        throwWriteError(path, error);
    }
}

void writeImage(const std::string &path, const Image<unsigned char> &image)
{
    const std::string suffix = lowerCase(pathSuffix(path));
    if (suffix == "bin") {
        writeMapFile(path, image.Width(), image.Height(), 1, image.data());
        return;
    }
    if (mvg::image::GetFormat(path) == mvg::image::Unknown)
        return;
    const int quality = suffix == "jpg" || suffix == "jpeg" ? 100 : 90;
    if (!mvg::image::WriteImage(path, image, quality))
        throw nurvo::IOError("Could not write to file " + path);
}
