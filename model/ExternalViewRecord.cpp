#include "model/ExternalViewRecord.h"

#include "io/avro/Exception.h"
#include "io/base/ValueCodecs.h"
#include "model/HolmvarenExternalViewGroup.h"
#include "model/Matrix3dRecord.h"
#include "model/RecordSupport.h"
#include "model/RenderedObjectRecord.h"

#include <memory>
#include <string>
#include <vector>

namespace HolmvarenAvro {

void encodeExternalViewGroup(avro::Encoder &e, const HolmvarenExternalViewGroup &group)
{
    encodeQString(e, group.name());
    e.arrayStart();
    const HolmvarenExternalViewGroup::ViewList &views = group.externalViews();
    if (!views.empty()) {
        e.setItemCount(views.size());
        for (const std::shared_ptr<HolmvarenExternalView> &view : views) {
            e.startItem();
            if (!view)
                throw avro::Exception("Shared pointer within vector cannot be uninitialized");
            encodeExternalView(e, *view);
        }
    }
    e.arrayEnd();
}

void decodeExternalViewGroup(avro::Decoder &d, HolmvarenExternalViewGroup &group)
{
    decodeQString(d, group.mName);
    std::vector<std::shared_ptr<HolmvarenExternalView>> views;
    for (size_t n = d.arrayStart(); n != 0; n = d.arrayNext()) {
        for (size_t i = 0; i < n; ++i) {
            std::shared_ptr<HolmvarenExternalView> view(new HolmvarenExternalView());
            decodeExternalView(d, *view);
            views.push_back(std::move(view));
        }
    }
    for (const std::shared_ptr<HolmvarenExternalView> &view : views)
        if (view->mImage)
            group.addExternalView(view);
}

void encodeExternalView(avro::Encoder &e, const HolmvarenExternalView &view)
{
    encodeRenderedObject(e, view);
    encodeVector3d(e, view.center());
    encodeMatrix3d(e, view.rotation());
    const HolmvarenExternalView::Image *image = view.image();
    if (const auto *spherical = dynamic_cast<const HolmvarenExternalView::EmbeddedSphericalImage *>(image)) {
        e.encodeUnionIndex(1);
        encodeEmbeddedSphericalImage(e, *spherical);
    } else {
        e.encodeUnionIndex(0);
        e.encodeNull();
    }
    if (const auto *pinhole = dynamic_cast<const HolmvarenExternalView::EmbeddedPinholeImage *>(image)) {
        e.encodeUnionIndex(1);
        encodeEmbeddedPinholeImage(e, *pinhole);
    } else {
        e.encodeUnionIndex(0);
        e.encodeNull();
    }
}

void decodeExternalView(avro::Decoder &d, HolmvarenExternalView &view)
{
    decodeRenderedObject(d, view);
    decodeVector3d(d, view.mCenter);
    decodeMatrix3d(d, view.mRotation);
    std::unique_ptr<HolmvarenExternalView::EmbeddedSphericalImage> spherical;
    if (decodeOptionalBranch(d)) {
        spherical = std::make_unique<HolmvarenExternalView::EmbeddedSphericalImage>();
        decodeEmbeddedSphericalImage(d, *spherical);
    }
    std::unique_ptr<HolmvarenExternalView::EmbeddedPinholeImage> pinhole;
    if (decodeOptionalBranch(d)) {
        pinhole = std::make_unique<HolmvarenExternalView::EmbeddedPinholeImage>();
        decodeEmbeddedPinholeImage(d, *pinhole);
    }
    if (spherical)
        view.mImage = std::move(spherical);
    else if (pinhole)
        view.mImage = std::move(pinhole);
}

void encodeEmbeddedSphericalImage(avro::Encoder &e, const HolmvarenExternalView::EmbeddedSphericalImage &image)
{
    encodeEmbeddedImage(e, image);
    encodeSphericalImageFov(e, image.fov);
}

void decodeEmbeddedSphericalImage(avro::Decoder &d, HolmvarenExternalView::EmbeddedSphericalImage &image)
{
    decodeEmbeddedImage(d, image);
    decodeSphericalImageFov(d, image.fov);
}

void encodeEmbeddedPinholeImage(avro::Encoder &e, const HolmvarenExternalView::EmbeddedPinholeImage &image)
{
    encodeEmbeddedImage(e, image);
    encodePinholeImageParameters(e, image.parameters);
}

void decodeEmbeddedPinholeImage(avro::Decoder &d, HolmvarenExternalView::EmbeddedPinholeImage &image)
{
    decodeEmbeddedImage(d, image);
    decodePinholeImageParameters(d, image.parameters);
}

void encodeEmbeddedImage(avro::Encoder &e, const HolmvarenExternalView::EmbeddedImage &image)
{
    e.encodeString(std::string(image.format.constData(), size_t(image.format.size())));
    encodeBytes(e, image.data);
}

void decodeEmbeddedImage(avro::Decoder &d, HolmvarenExternalView::EmbeddedImage &image)
{
    std::string format;
    d.decodeString(format);
    image.format = QByteArray(format.data(), int(format.size()));
    decodeBytes(d, image.data);
}

void encodeSphericalImageFov(avro::Encoder &e, const HolmvarenExternalView::EmbeddedSphericalImage::Fov &fov)
{
    e.encodeDouble(fov.horizontal);
    e.encodeDouble(fov.vertical);
}

void decodeSphericalImageFov(avro::Decoder &d, HolmvarenExternalView::EmbeddedSphericalImage::Fov &fov)
{
    fov.horizontal = d.decodeDouble();
    fov.vertical = d.decodeDouble();
}

void encodePinholeImageParameters(avro::Encoder &e,
                                  const HolmvarenExternalView::EmbeddedPinholeImage::Parameters &parameters)
{
    e.encodeDouble(parameters.focal_length);
    e.encodeDouble(parameters.pixel_width);
    e.encodeDouble(parameters.pixel_height);
    e.encodeDouble(parameters.principal_point_x);
    e.encodeDouble(parameters.principal_point_y);
}

void decodePinholeImageParameters(avro::Decoder &d, HolmvarenExternalView::EmbeddedPinholeImage::Parameters &parameters)
{
    parameters.focal_length = d.decodeDouble();
    parameters.pixel_width = d.decodeDouble();
    parameters.pixel_height = d.decodeDouble();
    parameters.principal_point_x = d.decodeDouble();
    parameters.principal_point_y = d.decodeDouble();
}

} // namespace HolmvarenAvro
