#pragma once

// oneTBB before Qt: TBB declares members named emit.
#include "mesh/FaceObservations.h"
#include "mesh/MeshTexturizer.h"
#include "mesh/TextureAtlasLayout.h"
#include "mesh/TexturePatchExtraction.h"
#include "mesh/TexturingTypes.h"

#include <cstdint>
#include <vector>

class Bundle;
class ColorCorrection;
class HolmvarenImageSet;
class HolmvarenMesh;

namespace Approximator {
class Proxy;
}

// The settings of a texturing run and its steps. The image set and the mesh
// are not owned; the steps only read them.
class MeshTexturizer::Private
{
public:
    HolmvarenImageSet *imageSet = nullptr;
    HolmvarenMesh *mesh = nullptr;
    TextureResolutionLevel textureResolutionLevel = TextureResolutionLevel::Full;
    bool colorCorrection = true;
    bool photoconsistencyCheck = true;

    // The pairs of triangles that share an edge, ascending. With a proxy: a
    // stepper of one unit, stepped at the end, and its check point.
    std::vector<UndirectedEdge<unsigned int>> calculateAdjecentFaces(Approximator::Proxy *progress) const;

    // One view id per triangle (NoViewLabel for none): every view of the image
    // set that is enabled and oriented observes the faces it sees; a random
    // field with a Potts cost of 1 between adjacent observed faces picks one
    // observing view per face. Throws std::runtime_error for a view id of
    // 65535 or more, "Incorrect labeling" for a label whose view is gone,
    // "stopped" on a stop.
    std::vector<std::uint16_t> calculateFaceLabels(const std::vector<UndirectedEdge<unsigned int>> &adjacentFaces,
                                                   bool photoconsistencyCheck, Approximator::Proxy *proxy,
                                                   const ColorCorrection *colorCorrection = nullptr) const;

    // Groups edge-connected faces of one label into patches.
    std::vector<Patch> getPatches(const std::vector<UndirectedEdge<unsigned int>> &adjacency,
                                  const std::vector<std::uint16_t> &labels, Approximator::Proxy *progress) const;

    // Per view label, per vertex of its patches, the RGB offsets that level
    // the colours across the seams (sampled from the photographs).
    ColorAdjustments calculateGlobalColorAdjustments(const std::vector<Patch> &patches,
                                                     Approximator::Proxy *proxy) const;

    // Measures every textured patch in its photograph and packs the
    // rectangles (margin on each side) into atlases of at most maxWidth x maxHeight.
    std::vector<TextureAtlasData> calculateTextureAtlasData(const std::vector<Patch> &patches, std::uint64_t margin,
                                                            std::uint64_t maxWidth, std::uint64_t maxHeight,
                                                            Approximator::Proxy *progress) const;

    // Cuts every textured patch out of its photograph (adjustments added when
    // given), with margin and gutter; one element per patch. A view whose
    // photograph does not decode leaves its patches' images null.
    std::vector<TexturePatch> extractTexturePatches(const std::vector<Patch> &patches,
                                                    const ColorAdjustments *adjustments, std::uint64_t margin,
                                                    Approximator::Proxy *proxy) const;

    // Assembles the atlases and replaces the mesh's texture data with them.
    void buildTextureAtlases(const std::vector<Patch> &patches, const std::vector<TexturePatch> &texturePatches,
                             const std::vector<TextureAtlasData> &atlases, Approximator::Proxy *progress) const;
};

// The clean-up of the faces [begin, end): with the check on, the
// photo-consistency check and the removal of observations whose quality is
// not finite; in every case the lists end sorted by view id.
void cleanFaceProjectionInfos(std::size_t begin, std::size_t end, FaceProjectionInfos &faceInfos,
                              bool photoconsistencyCheck);

// Builds and solves the random field over the faces' observation lists
// (released once the data costs are built) and returns one view id per face.
// proxy: the step's proxy (its check point runs in the solver's callback and
// after the solve), solverPhase: the proxy of the solver's phase; both may be null.
std::vector<std::uint16_t> optimizeFaceLabels(FaceProjectionInfos &faceInfos,
                                              const std::vector<UndirectedEdge<unsigned int>> &adjacentFaces,
                                              const Bundle &bundle, Approximator::Proxy *proxy,
                                              Approximator::Proxy *solverPhase);
