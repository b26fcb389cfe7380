#include "nurvo/fusion/MeshReliability.h"

#include "nurvo/View.h"
#include "nurvo/fusion/AdaptiveMeshFusion.h"
#include "nurvo/fusion/DepthSampler.h"
#include "nurvo/fusion/MeshIO.h"
#include "nurvo/fusion/MeshRayReliabilityIndex.h"
#include "nurvo/fusion/TriangleReliability.h"
#include "nurvo/fusion/detail/ViewPipeline.h"

#include <Eigen/Geometry>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

std::vector<float> vertexFootprintRadii(const MeshIO::Mesh& mesh) {
  std::vector<double> area(mesh.vertices.size(), 0.0);
  for (const auto& f : mesh.faces) {
    const Eigen::Vector3d p = Eigen::Vector3f(mesh.vertices[std::size_t(f[0])].data()).cast<double>();
    const Eigen::Vector3d q = Eigen::Vector3f(mesh.vertices[std::size_t(f[1])].data()).cast<double>();
    const Eigen::Vector3d r = Eigen::Vector3f(mesh.vertices[std::size_t(f[2])].data()).cast<double>();
    const double a = 0.5 * (q - p).cross(r - p).norm();
    for (std::int32_t v : f) area[std::size_t(v)] += a;
  }
  std::vector<float> radii(area.size());
  for (std::size_t v = 0; v < area.size(); ++v) radii[v] = float(std::sqrt(area[v] / 9.42477796076938));
  return radii;
}

void addViewReliabilityVotes(const SrcView& view, const DepthSampler& sampler, const MeshIO::Mesh& mesh,
                             const std::vector<float>& radii, float widthFactor, std::vector<float>& reliability) {
  const Eigen::Vector3f centre = view.C;
  const float fx = view.K(0, 0);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, mesh.vertices.size(), 1),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      for (std::size_t j = range.begin(); j != range.end(); ++j) {
                        const Eigen::Vector3f p(mesh.vertices[j].data());
                        const auto sample = sampler.sampleRangeAt(p, radii[j]);
                        if (!sample) continue;
                        const float b = sample->first;
                        const float x = b - (p - centre).norm();
                        reliability[j] += reliabilityVoteWeight(x, b / fx * 0.5f * widthFactor);
                      }
                    });
}

void AdaptiveMeshFusionBase::meshReliabilityCalc(MeshIO::Mesh& mesh) {
  for (std::size_t f = 0; f < mesh.faces.size(); ++f)
    for (std::int32_t v : mesh.faces[f])
      if (v < 0 || std::size_t(v) >= mesh.vertices.size())
        throw std::invalid_argument("meshReliabilityCalc: face " + std::to_string(f) + " refers to vertex " +
                                    std::to_string(v) + " outside the mesh");
  const std::vector<float> radii = vertexFootprintRadii(mesh);
  mesh.reliability = std::vector<float>(mesh.vertices.size(), 0.f);
  std::vector<float>& reliability = *mesh.reliability;

  const bool pyramids = options.mipmaps != 0;
  const float widthFactor = options.near_surface_width_factor * options.occlusion_width_factor;
  runViewPipeline(
      view_sources, working_folder, options.geometric_maps != 0, options.filtered_voting != 0, options.mipmap_levels,
      [this] { checkCancel(); },
      [&](const PipelineViewData& data) {
        std::unique_ptr<DepthSampler> sampler;
        if (pyramids && data.pyramid)
          sampler = std::make_unique<DepthSamplerPyramid>(*data.view, *data.pyramid);
        else
          sampler = std::make_unique<DepthSamplerGauss>(*data.view);
        addViewReliabilityVotes(*data.view, *sampler, mesh, radii, widthFactor, reliability);
      },
      pyramids, nullptr, nullptr);

  if (ray_sources.empty() || mesh.faces.empty()) return;
  const MeshRayReliabilityIndex index(mesh, MeshRayReliabilityIndex::Options{8, 0.f, 12});
  if (index.octree.voxels.empty()) return;
  std::vector<float> scores(mesh.faces.size(), 0.f);
  const AdaptiveOctreeRaytracer<int> raytracer(index.octree, index.origin, index.cube_size);
  const RayVoteFactors factors = RayVoteFactors::from(options);
  for (const std::shared_ptr<RayInputSource>& source : ray_sources) {
    accumulateTriangleReliabilityFromRays(index, mesh, raytracer, *source, factors, scores);
    checkCancel();
  }
  addAngleWeightedTriangleValues(mesh, scores, reliability);
}
