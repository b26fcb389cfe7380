#include "io/formats/E57Shared.h"

#include "core/NumericHelpers.h"
#include "io/e57/ImageFile.h"
#include "io/formats/FormatProgress.h"
#include "model/HolmvarenExternalView.h"
#include "model/HolmvarenExternalViewGroup.h"

#include <memory>
#include <optional>

namespace {

struct ImageData
{
    QByteArray format;
    QByteArray data;
};

// The JPEG blob of a representation, else its PNG blob, when one holds bytes.
std::optional<ImageData> imageData(const e57::StructureNode &representation)
{
    for (const auto &[name, format] : {std::make_pair("jpegImage", "jpeg"), std::make_pair("pngImage", "png")}) {
        if (!representation.isDefined(name))
            continue;
        e57::BlobNode blob(representation.get(name));
        if (blob.byteCount() <= 0)
            continue;
        // BlobNode::read checks the length against the file before this
        // allocation could matter: the blob's bytes lie inside the file.
        ImageData out{QByteArray(format), QByteArray()};
        out.data.resize(int(std::min<int64_t>(blob.byteCount(), INT32_MAX)));
        blob.read(reinterpret_cast<uint8_t *>(out.data.data()), 0, size_t(out.data.size()));
        return out;
    }
    return std::nullopt;
}

std::optional<double> number(const e57::StructureNode &s, const char *name)
{
    if (!s.isDefined(name))
        return std::nullopt;
    const e57::Node n = s.get(name);
    if (n.type() == e57::TypeFloat)
        return e57::FloatNode(n).value();
    if (n.type() == e57::TypeInteger)
        return double(e57::IntegerNode(n).value());
    if (n.type() == e57::TypeScaledInteger)
        return e57::ScaledIntegerNode(n).scaledValue();
    return std::nullopt;
}

} // namespace

LoadSaveResult readE57Images(const LoadSaveOptions &options, e57::ImageFile &file,
                             HolmvarenExternalViewGroup::ViewList &views, QStringList &badPoses)
{
    const e57::StructureNode root = file.root();
    if (!root.isDefined("images2D"))
        return LoadSaveResult{LoadSaveErrorBit, {}};
    const e57::VectorNode images(root.get("images2D"));
    const int64_t n = images.childCount();
    FormatProgress progress(options, std::size_t(n));
    for (int64_t i = 0; i < n; ++i) {
        progress.unit();
        const e57::StructureNode image(images.get(i));
        const QString name = image.isDefined("name") && image.get("name").type() == e57::TypeString
                                 ? QString::fromStdString(e57::StringNode(image.get("name")).value())
                                 : QString();
        const std::optional<E57Pose> pose = readE57Pose(image);
        if (!pose) {
            badPoses << (name.isEmpty() ? QString::number(i) : name);
            continue;
        }
        Eigen::Matrix3d rotation = pose->rotation;
        std::unique_ptr<HolmvarenExternalView::Image> made;
        if (image.isDefined("sphericalRepresentation")) {
            const e57::StructureNode rep(image.get("sphericalRepresentation"));
            if (auto data = imageData(rep)) {
                auto spherical = std::make_unique<HolmvarenExternalView::EmbeddedSphericalImage>();
                spherical->format = data->format;
                spherical->data = data->data;
                const auto w = number(rep, "imageWidth"), pw = number(rep, "pixelWidth");
                const auto h = number(rep, "imageHeight"), ph = number(rep, "pixelHeight");
                if (w && pw && h && ph) {
                    spherical->fov.horizontal = radiansToDegrees(*w * *pw);
                    spherical->fov.vertical = radiansToDegrees(*h * *ph);
                }
                made = std::move(spherical);
            }
        } else if (image.isDefined("pinholeRepresentation")) {
            const e57::StructureNode rep(image.get("pinholeRepresentation"));
            const auto data = imageData(rep);
            const auto f = number(rep, "focalLength"), pw = number(rep, "pixelWidth"),
                       ph = number(rep, "pixelHeight"), cx = number(rep, "principalPointX"),
                       cy = number(rep, "principalPointY");
            if (data && f && pw && ph && cx && cy) {
                auto pinhole = std::make_unique<HolmvarenExternalView::EmbeddedPinholeImage>();
                pinhole->format = data->format;
                pinhole->data = data->data;
                pinhole->parameters = {*f, *pw, *ph, *cx, *cy};
                rotation.col(1) *= -1.0;
                rotation.col(2) *= -1.0;
                made = std::move(pinhole);
            }
        }
        if (made)
            views.push_back(
                std::make_shared<HolmvarenExternalView>(name, pose->t, rotation.transpose(), std::move(made)));
    }
    return {};
}
