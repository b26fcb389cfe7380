#include "nurvo/fusion/ConcurrentTriangleAdder.h"

#include <tbb/parallel_for.h>

#include <limits>
#include <stdexcept>

using Adder = ConcurrentTriangleAdder<Eigen::Vector3f>;

Adder::ThreadHandle::ThreadHandle(ConcurrentTriangleAdder& adder) : mAdder(adder) {
  std::lock_guard<std::mutex> lock(adder.mListMutex);
  adder.mLists.push_back(std::make_unique<std::vector<IndexTriangle>>());
  mList = adder.mLists.back().get();
  ++adder.mActiveHandles;
}

Adder::ThreadHandle::~ThreadHandle() { --mAdder.mActiveHandles; }

void Adder::ThreadHandle::addTriangle(const Eigen::Vector3f& a, const Eigen::Vector3f& b, const Eigen::Vector3f& c) {
  mList->push_back({mAdder.indexOf(a), mAdder.indexOf(b), mAdder.indexOf(c)});
}

unsigned Adder::indexOf(const Eigen::Vector3f& p) {
  VertexMap::accessor element;
  if (mVertices.insert(element, p)) element->second = mNextVertex.fetch_add(1);
  return static_cast<unsigned>(element->second);
}

Adder::Popped Adder::pop(const PointTransformer* transformer) const {
  if (mActiveHandles.load() != 0)
    throw std::runtime_error("ConcurrentTriangleAdder: Cannot pop() while Thread handles still active.");
  if (mVertices.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw std::runtime_error("ConcurrentTriangleAdder: Too many triangles for int indexing.");
  Popped out;
  std::size_t total = 0;
  for (const auto& list : mLists) total += list->size();
  out.first.reserve(total);
  for (const auto& list : mLists)
    for (const IndexTriangle& t : *list)
      out.first.push_back({static_cast<std::int32_t>(t[0]), static_cast<std::int32_t>(t[1]),
                           static_cast<std::int32_t>(t[2])});
  out.second.resize(mVertices.size());
  tbb::parallel_for(mVertices.range(), [&](const VertexMap::const_range_type& r) {
    for (auto it = r.begin(); it != r.end(); ++it)
      out.second[it->second] = transformer ? transformer->transform(it->first) : it->first;
  });
  return out;
}

MeshIO::Mesh toMesh(Adder::Popped popped) {
  MeshIO::Mesh mesh;
  mesh.faces = std::move(popped.first);
  mesh.vertices.resize(popped.second.size());
  for (std::size_t i = 0; i < popped.second.size(); ++i)
    mesh.vertices[i] = {popped.second[i].x(), popped.second[i].y(), popped.second[i].z()};
  return mesh;
}
