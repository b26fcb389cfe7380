#include "nurvo/fusion/DepthPyramid.h"

#include "nurvo/IOError.h"

#include <tbb/blocked_range2d.h>
#include <tbb/parallel_for.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace MipMap {

template <typename T>
DepthPyramid<T>::DepthPyramid(const mvg::image::Image<T>& depth, const std::uint8_t& levels) {
  if (levels == 0) throw std::runtime_error("Cannot make mipmap for zero levels.");
  this->reserve(levels);
  for (unsigned i = 0; i < levels; ++i) {
    PyramidLevel<T> level;
    if (i == 0) {
      level.image = depth;
    } else {
      level.image = Impl::resample(depth, float(1u << i));
      level.scaleX = float(level.image.Width()) / float(depth.Width());
      level.scaleY = float(level.image.Height()) / float(depth.Height());
    }
    level.levelIndex = std::uint8_t(i);
    this->push_back(std::move(level));
  }
}

namespace Impl {

namespace {
int reducedSize(float size) { return size < 1.f ? 1 : int(size + 0.5f); }
}  // namespace

template <typename T>
mvg::image::Image<T> resample(const mvg::image::Image<T>& image, float factor) {
  const float W = float(image.Width()), H = float(image.Height());
  const int width = reducedSize(W / factor), height = reducedSize(H / factor);
  const float sx = W / float(width), sy = H / float(height);
  const float sigma = factor * 0.5f;
  const SamplingProviderImage<T> provider(&image);
  const GaussianSampler<T> sampler(&provider, 0.5);
  mvg::image::Image<T> out(width, height, true, T(0));
  tbb::parallel_for(tbb::blocked_range2d<int>(0, height, 1, 0, width, 1), [&](const tbb::blocked_range2d<int>& r) {
    for (int y = r.rows().begin(); y != r.rows().end(); ++y)
      for (int x = r.cols().begin(); x != r.cols().end(); ++x) {
        const Eigen::Vector2f p((float(x) + 0.5f) * sx - 0.5f, (float(y) + 0.5f) * sy - 0.5f);
        if (const auto s = sampler.sample(p, sigma)) out(y, x) = s->first;
      }
  });
  return out;
}

template mvg::image::Image<float> resample<float>(const mvg::image::Image<float>&, float);

}  // namespace Impl

template class DepthPyramid<float>;

}  // namespace MipMap

namespace {

template <typename V>
bool readValue(std::istream& in, V& v) {
  return bool(in.read(reinterpret_cast<char*>(&v), sizeof(V)));
}

template <typename V>
void writeValue(std::ostream& out, const V& v) {
  out.write(reinterpret_cast<const char*>(&v), sizeof(V));
}

}  // namespace

std::shared_ptr<MipMap::DepthPyramid<float>> readDepthPyramid(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return nullptr;
  const long long length = static_cast<long long>(in.tellg());
  in.seekg(0);
  auto pyramid = std::make_shared<MipMap::DepthPyramid<float>>();
  std::uint8_t count = 0;
  if (!readValue(in, count)) return nullptr;
  long long consumed = 1;
  pyramid->reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    PyramidLevel<float> level;
    std::int32_t width = 0, height = 0;
    if (!readValue(in, level.levelIndex) || !readValue(in, width) || !readValue(in, height)) return nullptr;
    consumed += 9;
    // A level must fit in what is left of the file before anything is allocated for it.
    const long long pixels = static_cast<long long>(width) * height;
    if (width < 0 || height < 0 || consumed + pixels * 4 + 8 > length) return nullptr;
    level.image.resize(width, height, true, 0.f);
    if (pixels > 0 && !in.read(reinterpret_cast<char*>(level.image.data()), std::streamsize(pixels * 4)))
      return nullptr;
    if (!readValue(in, level.scaleX) || !readValue(in, level.scaleY)) return nullptr;
    consumed += pixels * 4 + 8;
    pyramid->push_back(std::move(level));
  }
  if (consumed != length) return nullptr;
  return pyramid;
}

std::shared_ptr<MipMap::DepthPyramid<float>> readOrBuildDepthPyramid(const std::string& path,
                                                                     const mvg::image::Image<float>& depth,
                                                                     std::uint8_t levels) {
  if (auto stored = readDepthPyramid(path)) return stored;
  return std::make_shared<MipMap::DepthPyramid<float>>(depth, levels);
}

void writeDepthPyramid(const std::string& path, const MipMap::DepthPyramid<float>& pyramid) {
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    writeValue(out, std::uint8_t(pyramid.size() % 256));
    for (const PyramidLevel<float>& level : pyramid) {
      writeValue(out, level.levelIndex);
      writeValue(out, std::int32_t(level.image.Width()));
      writeValue(out, std::int32_t(level.image.Height()));
      out.write(reinterpret_cast<const char*>(level.image.data()),
                std::streamsize(level.image.size()) * std::streamsize(sizeof(float)));
      writeValue(out, level.scaleX);
      writeValue(out, level.scaleY);
    }
    out.flush();
    if (!out) {
      const int error = errno;
      std::remove(temporary.c_str());
      throw nurvo::IOError("Could not write to file " + path + ": " + std::strerror(error));
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    std::remove(temporary.c_str());
    throw nurvo::IOError("Could not write to file " + path + ": " + std::strerror(error));
  }
}
