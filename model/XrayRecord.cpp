#include "model/XrayRecord.h"

#include "io/avro/Exception.h"
#include "io/base/CachingDecoder.h"
#include "io/base/CachingEncoder.h"
#include "io/base/ValueCodecs.h"
#include "model/ArrayCodec.h"
#include "model/HolmvarenDOF.h"
#include "model/HolmvarenPointCloud.h"
#include "model/HolmvarenXray.h"
#include "model/OrthophotoRecord.h"
#include "model/RenderedObjectRecord.h"

namespace HolmvarenAvro {

namespace {

// Record Matrix4d: m00 to m33, row by row.
void encodeMatrix4d(avro::Encoder &encoder, const Eigen::Matrix4d &matrix)
{
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column)
            encoder.encodeDouble(matrix(row, column));
    }
}

void decodeMatrix4d(avro::Decoder &decoder, Eigen::Matrix4d &matrix)
{
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column)
            matrix(row, column) = decoder.decodeDouble();
    }
}

void encodeViewOrDefault(avro::Encoder &encoder, const HolmvarenXrayView *view)
{
    if (view)
        encodeXrayView(encoder, *view);
    else
        encodeXrayView(encoder, HolmvarenXrayView());
}

} // namespace

void encodeXrayCalculationParameters(avro::Encoder &encoder, const XrayCalculationParameters &parameters)
{
    encoder.encodeDouble(parameters.targetResolution);
    encoder.encodeDouble(parameters.opacity);
    encoder.encodeBool(parameters.transparent);
}

void decodeXrayCalculationParameters(avro::Decoder &decoder, XrayCalculationParameters &parameters)
{
    parameters.targetResolution = decoder.decodeDouble();
    parameters.opacity = decoder.decodeDouble();
    parameters.transparent = decoder.decodeBool();
}

void encodeXrayView(avro::Encoder &encoder, const HolmvarenXrayView &view)
{
    encodeRenderedObject(encoder, view);
    encodeMatrix4d(encoder, view.view());
    encodeXrayCalculationParameters(encoder, view.calculationParameters());
    if (view.orthophoto())
        encodeOrthophoto(cachingEncoder(encoder), *view.orthophoto());
    else
        encodeOrthophoto(cachingEncoder(encoder), HolmvarenDOF());
    encoder.encodeDouble(view.planeOffset());
}

void decodeXrayView(avro::Decoder &decoder, HolmvarenXrayView &view)
{
    decodeRenderedObject(decoder, view);
    decodeMatrix4d(decoder, view.mView);
    decodeXrayCalculationParameters(decoder, view.mCalculationParameters);
    view.mOrthophoto = std::make_shared<HolmvarenDOF>();
    decodeOrthophoto(cachingDecoder(decoder), *view.mOrthophoto);
    view.mPlaneOffset = decoder.decodeDouble();
}

void encodeXray(avro::Encoder &encoder, const HolmvarenXray &xray)
{
    CachingEncoder &caching = cachingEncoder(encoder);
    encodeRenderedObject(caching, xray);
    if (const std::optional<int64_t> index = caching.findIndex<HolmvarenPointCloud>(xray.pointCloud())) {
        caching.encodeUnionIndex(1);
        encodeInt64(caching, *index);
    } else {
        caching.encodeUnionIndex(0);
        caching.encodeNull();
    }
    encodeMatrix4d(caching, xray.transform());
    encodeXrayCalculationParameters(caching, xray.calculationParameters());
    for (const auto &view : xray.standardViews())
        encodeViewOrDefault(caching, view.get());
    encodeArray(caching, xray.otherViews(), [&caching](const std::unique_ptr<HolmvarenXrayView> &view) {
        if (!view)
            throw avro::Exception("Unique pointer within vector cannot be uninitialized");
        encodeXrayView(caching, *view);
    });
}

void decodeXray(avro::Decoder &decoder, HolmvarenXray &xray)
{
    CachingDecoder &caching = cachingDecoder(decoder);
    decodeRenderedObject(caching, xray);
    switch (caching.decodeUnionIndex()) {
    case 0:
        caching.decodeNull();
        break;
    case 1: {
        int64_t index = 0;
        decodeInt64(caching, index);
        xray.setPointCloud(caching.findObject<HolmvarenPointCloud>(index));
        break;
    }
    default:
        throw avro::Exception("Union index too big");
    }
    decodeMatrix4d(caching, xray.mTransform);
    decodeXrayCalculationParameters(caching, xray.mCalculationParameters);
    for (int slot = 0; slot < 3; ++slot) {
        xray.mStandardViews[slot] = std::make_unique<HolmvarenXrayView>();
        xray.mStandardViews[slot]->setViewType(slot);
        decodeXrayView(caching, *xray.mStandardViews[slot]);
    }
    xray.mOtherViews.clear();
    decodeArray(caching, [&]() {
        auto view = std::make_unique<HolmvarenXrayView>();
        decodeXrayView(caching, *view);
        xray.mOtherViews.push_back(std::move(view));
    });
}

} // namespace HolmvarenAvro
