// The texturing steps after view selection: colour adjustment, atlas
// layout, patch extraction and atlas building.
// oneTBB before Qt: TBB declares members named emit.
#include "mesh/MeshTexturizerPrivate.h"

#include "mesh/GlobalColorAdjustment.h"
#include "mesh/TextureAtlasBuilding.h"

#include "camera/Bundle.h"
#include "camera/CameraModel.h"
#include "core/Approximator.h"
#include "model/HolmvarenImageSet.h"
#include "model/HolmvarenMesh.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <iostream>
#include <mutex>

namespace {

using PatchesByLabel = std::map<unsigned short, std::vector<std::uint64_t>>;

PatchesByLabel patchesByLabel(const std::vector<Patch> &patches)
{
    PatchesByLabel result;
    for (std::size_t i = 0; i < patches.size(); ++i)
        result[patches[i].label].push_back(i);
    return result;
}

std::vector<std::uint16_t> streamedLabels(const PatchesByLabel &byLabel)
{
    std::vector<std::uint16_t> labels;
    for (const auto &entry : byLabel)
        if (entry.first != NoViewLabel)
            labels.push_back(entry.first);
    return labels;
}

const CameraModel &cameraOf(const Bundle &bundle, std::uint64_t intrinsicId)
{
    const CameraModel *camera = bundle.intrinsics.at(intrinsicId).camera.get();
    if (!camera)
        throw std::out_of_range("map::at");
    return *camera;
}

} // namespace

ColorAdjustments MeshTexturizer::Private::calculateGlobalColorAdjustments(const std::vector<Patch> &patches,
                                                                          Approximator::Proxy *proxy) const
{
    std::shared_ptr<Approximator::Main> main;
    if (proxy) {
        proxy->checkPoint();
        main = proxy->cast<Approximator::Main>(3);
        main->setPhase(0, Approximator::Fn::Constant(1.0), QString(), 0.12);
        main->setPhase(1, Approximator::Fn::Constant(1.0), QString(), 0.03);
        main->setPhase(2, Approximator::Fn::Constant(1.0), QString(), 0.85);
    }
    std::cout << "Preparing data for global color adjustment" << std::endl;
    const std::shared_ptr<Bundle> bundle = imageSet->sharedBundle();
    const PatchesByLabel byLabel = patchesByLabel(patches);
    const std::vector<std::uint16_t> labels = streamedLabels(byLabel);
    std::shared_ptr<Approximator::Stepper> stepper;
    if (main)
        stepper = main->proxy(0).cast<Approximator::Stepper>(labels.size());
    SeamColors seamColors;
    runViewStream(
        labels, false,
        [&](std::uint16_t id) { return readViewBytesById(id, *imageSet, *bundle, stepper.get()); },
        [&](const RecordBytesMessage &message) { return decodeViewImage(message, stepper.get()); },
        [&](const RecordImageMessage &decoded) {
            if (stepper)
                stepper->checkPoint();
            const CameraView &view = std::get<0>(*decoded);
            const auto pose = bundle->poses.find(view.poseId);
            if (pose == bundle->poses.end()) {
                std::cerr << "no such bundle->poses.find(" << view.poseId << ")" << std::endl;
                throw std::out_of_range("map::at");
            }
            const auto intrinsic = bundle->intrinsics.find(view.intrinsicId);
            if (intrinsic == bundle->intrinsics.end() || !intrinsic->second.camera) {
                std::cerr << "no such intrinsic" << std::endl;
                throw std::out_of_range("map::at");
            }
            const auto label = std::uint16_t(view.viewId & 0xFFFF);
            const auto list = byLabel.find(label);
            if (list == byLabel.end()) {
                std::cerr << "no such patches_by_label.find(" << view.viewId << ")" << std::endl;
                throw std::out_of_range("map::at");
            }
            samplePatchSeamColors(list->second, patches, *mesh, *intrinsic->second.camera, pose->second,
                                  std::get<1>(*decoded), seamColors[label]);
            if (stepper)
                stepper->step(1);
        },
        [&](const RecordBytesMessage &message) {
            reportUndecodableView(std::get<0>(*message).viewId, std::get<0>(*message).imagePath);
            if (stepper)
                stepper->step(1);
        });
    return solveColorAdjustments(patches, *mesh, seamColors, main.get());
}

std::vector<TextureAtlasData> MeshTexturizer::Private::calculateTextureAtlasData(const std::vector<Patch> &patches,
                                                                                 std::uint64_t margin,
                                                                                 std::uint64_t maxWidth,
                                                                                 std::uint64_t maxHeight,
                                                                                 Approximator::Proxy *progress) const
{
    std::vector<PatchRectangle> rectangles(patches.size());
    if (progress)
        progress->checkPoint();
    const std::shared_ptr<Bundle> bundle = imageSet->sharedBundle();
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, patches.size(), 1), [&](const auto &range) {
        calculatePatchRectangles(range.begin(), range.end(), patches, *bundle, *mesh, margin, rectangles);
    });
    std::vector<TextureAtlasData> atlases =
        packTextureAtlases(rectangles, maxWidth, maxHeight, unsigned(textureResolutionLevel));
    if (progress) {
        auto stepper = progress->cast<Approximator::Stepper>(1);
        stepper->step(1);
        stepper->checkPoint();
    }
    return atlases;
}

std::vector<TexturePatch> MeshTexturizer::Private::extractTexturePatches(const std::vector<Patch> &patches,
                                                                         const ColorAdjustments *adjustments,
                                                                         std::uint64_t margin,
                                                                         Approximator::Proxy *proxy) const
{
    if (proxy)
        proxy->checkPoint();
    const std::shared_ptr<Bundle> bundle = imageSet->sharedBundle();
    std::vector<TexturePatch> result(patches.size());
    const PatchesByLabel byLabel = patchesByLabel(patches);
    const std::vector<std::uint16_t> labels = streamedLabels(byLabel);
    std::shared_ptr<Approximator::Stepper> stepper;
    if (proxy)
        stepper = proxy->cast<Approximator::Stepper>(labels.size());
    std::mutex stepLock;
    const auto step = [&] {
        if (!stepper)
            return;
        std::lock_guard<std::mutex> lock(stepLock);
        stepper->step(1);
    };
    runViewStream(
        labels, true, [&](std::uint16_t id) { return readViewIdBytes(id, *imageSet, *bundle, stepper.get()); },
        [&](const IdBytesMessage &message) { return decodeViewImage(message, stepper.get()); },
        [&](const IdImageMessage &decoded) {
            if (stepper)
                stepper->checkPoint();
            const std::uint16_t id = std::get<0>(*decoded);
            const Bundle::View &view = bundle->views.at(id);
            const Pose pose = bundle->poses.at(view.id_pose);
            const CameraModel &camera = cameraOf(*bundle, view.id_intrinsic);
            const VertexColorAdjustments *viewAdjustments = nullptr;
            if (adjustments) {
                const auto found = adjustments->find(id);
                if (found != adjustments->end())
                    viewAdjustments = &found->second;
            }
            const std::vector<std::uint64_t> &list = byLabel.at(id);
            const TextureRgbImage &image = std::get<1>(*decoded);
            tbb::parallel_for(tbb::blocked_range<std::size_t>(0, list.size(), 1), [&](const auto &range) {
                for (std::size_t i = range.begin(); i < range.end(); ++i) {
                    const Patch &patch = patches[list[i]];
                    const PatchProjection projection = projectPatchVertices(camera, pose, *mesh, patch);
                    result.at(list[i]) = renderPatchTexture(patch, *mesh, projection, image, viewAdjustments, margin);
                }
            });
            step();
        },
        [&](const IdBytesMessage &message) {
            const std::uint16_t id = std::get<0>(*message);
            reportUndecodableView(id, cameraViewOf(*imageSet, *bundle, id).imagePath);
            step();
        });
    return result;
}

void MeshTexturizer::Private::buildTextureAtlases(const std::vector<Patch> &patches,
                                                  const std::vector<TexturePatch> &texturePatches,
                                                  const std::vector<TextureAtlasData> &atlases,
                                                  Approximator::Proxy *progress) const
{
    MeshTextureData data = assembleTextureAtlases(patches, texturePatches, atlases, mesh->triangles(),
                                                  unsigned(textureResolutionLevel), progress);
    replaceMeshTextureData(*mesh, std::move(data));
}
