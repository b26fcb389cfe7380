// oneTBB before Qt: TBB declares members named emit.
#include "mesh/MeshTexturizerPrivate.h"

#include "camera/Bundle.h"
#include "core/Approximator.h"
#include "model/HolmvarenImageSet.h"
#include "model/ImageMetadata.h"
#include "model/HolmvarenMesh.h"

#include <QCoreApplication>
#include <QDebug>
#include <QVariant>

#include <stdexcept>

namespace {

void announceStep(const char *name)
{
    qDebug().noquote() << "run" << QStringLiteral("\"%1\" =").arg(QLatin1String(name)) << name;
}

Approximator::Proxy *phase(const std::shared_ptr<Approximator::Main> &main, std::size_t k)
{
    return main ? &main->proxy(k) : nullptr;
}

} // namespace

MeshTexturizer::MeshTexturizer() : d(std::make_unique<Private>()) {}

MeshTexturizer::~MeshTexturizer() = default;

void MeshTexturizer::setImageSet(HolmvarenImageSet *imageSet) { d->imageSet = imageSet; }
HolmvarenImageSet *MeshTexturizer::imageSet() const { return d->imageSet; }
void MeshTexturizer::setMesh(HolmvarenMesh *mesh) { d->mesh = mesh; }
HolmvarenMesh *MeshTexturizer::mesh() const { return d->mesh; }
void MeshTexturizer::setTextureResolutionLevel(TextureResolutionLevel level) { d->textureResolutionLevel = level; }
TextureResolutionLevel MeshTexturizer::textureResolutionLevel() const { return d->textureResolutionLevel; }
void MeshTexturizer::setColorCorrection(bool on) { d->colorCorrection = on; }
bool MeshTexturizer::colorCorrection() const { return d->colorCorrection; }
void MeshTexturizer::setPhotoconsistencyCheck(bool on) { d->photoconsistencyCheck = on; }
bool MeshTexturizer::photoconsistencyCheck() const { return d->photoconsistencyCheck; }

void MeshTexturizer::run(Approximator::Proxy *progress)
{
    std::shared_ptr<Approximator::Main> main;
    if (progress) {
        progress->statusChanged(false, QCoreApplication::translate("MeshTexturizer", "Calculating mesh texture"));
        const std::shared_ptr<Bundle> bundle = d->imageSet->sharedBundle();
        unsigned long usable = 0;
        for (const auto &entry : bundle->views) {
            const auto metadata = d->imageSet->imageMetadata(entry.first);
            if (!metadata)
                throw std::out_of_range("map::at");
            if (metadata->isEnabled() && bundle->isPoseAndIntrinsicDefined(entry.second))
                ++usable;
        }
        Approximator::Keys &keys = progress->keys();
        keys.set(1, QVariant::fromValue<unsigned long>(bundle->views.size()));
        keys.set(4, QVariant::fromValue<unsigned long>(usable));
        keys.set(5, QVariant(double(d->mesh->triangles().size()) / 1000000.0));
        main = progress->cast<Approximator::Main>(8);
        using namespace Approximator::Fn;
        const std::pair<Approximator::WeightFunction, double> phases[8] = {
            {Square(1), 0.0},         {Linear(4), 0.00155212}, {Linear(4), 0.0115613},  {Linear(4), 0.000864201},
            {Linear(5), 0.979211},    {Linear(4), 0.00148726}, {Linear(4), 0.00388589}, {Linear(4), 0.00141158}};
        for (std::size_t k = 0; k < 8; ++k)
            main->setPhase(k, phases[k].first, QString(), phases[k].second);
    }
    constexpr std::uint64_t margin = 10;
    constexpr std::uint64_t largestAtlas = 16384;
    announceStep("calculateColorCorrection");
    announceStep("calculateAdjecentFaces");
    const auto adjacency = d->calculateAdjecentFaces(phase(main, 1));
    announceStep("calculateFaceLabels");
    const auto labels = d->calculateFaceLabels(adjacency, d->photoconsistencyCheck, phase(main, 2));
    announceStep("getPatches");
    const std::vector<Patch> patches = d->getPatches(adjacency, labels, phase(main, 3));
    announceStep("calculateGlobalColorAdjustments");
    std::unique_ptr<ColorAdjustments> adjustments;
    if (d->colorCorrection)
        adjustments = std::make_unique<ColorAdjustments>(d->calculateGlobalColorAdjustments(patches, phase(main, 4)));
    announceStep("calculateTextureAtlasData");
    const auto atlases = d->calculateTextureAtlasData(patches, margin, largestAtlas, largestAtlas, phase(main, 5));
    announceStep("extractTexturePatches");
    const auto texturePatches = d->extractTexturePatches(patches, adjustments.get(), margin, phase(main, 6));
    announceStep("buildTextureAtlases");
    d->buildTextureAtlases(patches, texturePatches, atlases, phase(main, 7));
}
