#pragma once

// Include before any Qt header: TBB declares members named emit.
#include <tbb/flow_graph.h>
#include <tbb/task_arena.h>

#include "camera/Bundle.h"
#include "camera/mvg/image/Image.h"
#include "camera/mvg/image/Pixel.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

class ColorCorrection;
class HolmvarenImageSet;

namespace Approximator {
class Stepper;
}

// One view as it travels through a texturing stream: a copy of the bundle's
// view record with the photograph's path resolved against the image set.
struct CameraView
{
    QString imagePath;
    std::uint64_t viewId = ~std::uint64_t(0);
    std::uint64_t poseId = ~std::uint64_t(0);
    std::uint64_t intrinsicId = ~std::uint64_t(0);
};

// The record of view id (std::out_of_range "map::at" when the bundle lacks it).
CameraView cameraViewOf(const HolmvarenImageSet &imageSet, const Bundle &bundle, std::uint64_t viewId);

using ViewBytes = std::vector<unsigned char>;
using TextureRgbImage = mvg::image::Image<mvg::image::RGBColor>;
using TextureGreyImage = mvg::image::Image<unsigned char>;

using RecordBytesMessage = std::shared_ptr<std::tuple<CameraView, ViewBytes>>;
using IdBytesMessage = std::shared_ptr<std::tuple<std::uint16_t, ViewBytes>>;
using RecordImageMessage = std::shared_ptr<std::tuple<CameraView, TextureRgbImage>>;
using IdImageMessage = std::shared_ptr<std::tuple<std::uint16_t, TextureRgbImage>>;
using RecordGradientMessage = std::shared_ptr<std::tuple<CameraView, TextureRgbImage, TextureGreyImage>>;

// Reader bodies. Each first passes the stepper's check point (when given);
// a file that cannot be read leaves the bytes empty or short.
RecordBytesMessage readViewBytes(const CameraView &view, const Approximator::Stepper *stepper);
// Looks the id up in the bundle: when absent, writes "view <id> does not
// exists" and "max view id = <largest>" to standard output and throws "map::at".
RecordBytesMessage readViewBytesById(std::uint16_t viewId, const HolmvarenImageSet &imageSet, const Bundle &bundle,
                                     const Approximator::Stepper *stepper);
// The same lookup, failing silently with "map::at".
IdBytesMessage readViewIdBytes(std::uint16_t viewId, const HolmvarenImageSet &imageSet, const Bundle &bundle,
                               const Approximator::Stepper *stepper);

// Decoder bodies: JPEG only, one, three or four components (the fourth scales
// the colours); anything else gives an empty message. With a colour
// correction the image is corrected under the view's id.
RecordImageMessage decodeViewImage(const RecordBytesMessage &message, const Approximator::Stepper *stepper,
                                   const ColorCorrection *colorCorrection = nullptr);
IdImageMessage decodeViewImage(const IdBytesMessage &message, const Approximator::Stepper *stepper,
                               const ColorCorrection *colorCorrection = nullptr);
// Also the Sobel gradient magnitude of the grey image (0.3 R + 0.59 G +
// 0.11 B, truncated); border pixels 0, magnitudes above 255 stored as 255.
RecordGradientMessage decodeViewImageWithGradient(const RecordBytesMessage &message,
                                                  const Approximator::Stepper *stepper,
                                                  const ColorCorrection *colorCorrection = nullptr);
// The gradient image of an RGB image, as above.
TextureGreyImage sobelGradient(const TextureRgbImage &image);

// Writes "Skipping view <id>: cannot decode <path>" to standard output.
void reportUndecodableView(std::uint64_t viewId, const QString &path);

// Runs one texturing stream: views pass an image gate of 2 x the arena's
// concurrency, a serial reader (read(view) -> reader message), a decoder of
// unlimited concurrency (decode(reader message) -> decoded message, empty
// when the photograph does not decode) and the worker: work(decoded) for a
// decoded view, skip(reader message) for one that did not decode. The worker
// runs serially, or unlimited when parallelWorker is set; each finished call
// lets one more view pass the gate. An exception of any body cancels the
// stream and leaves this function.
template <typename View, typename Read, typename Decode, typename Work, typename Skip>
void runViewStream(const std::vector<View> &views, bool parallelWorker, const Read &read, const Decode &decode,
                   const Work &work, const Skip &skip)
{
    namespace flow = tbb::flow;
    using ReadMessage = decltype(read(views.front()));
    using DecodedMessage = decltype(decode(std::declval<const ReadMessage &>()));
    // The reader's message is kept only for a view that did not decode.
    using Envelope = std::pair<ReadMessage, DecodedMessage>;
    if (views.empty())
        return;
    const std::size_t threshold = 2 * std::size_t(tbb::this_task_arena::max_concurrency());

    std::size_t next = 0;
    flow::graph graph;
    flow::input_node<View> source(graph, [&](tbb::flow_control &control) -> View {
        if (next >= views.size()) {
            control.stop();
            return View();
        }
        return views[next++];
    });
    flow::limiter_node<View, flow::continue_msg> gate(graph, threshold);
    flow::function_node<View, ReadMessage, flow::queueing> reader(graph, flow::serial,
                                                                   [&](const View &view) { return read(view); });
    flow::function_node<ReadMessage, Envelope, flow::queueing> decoder(
        graph, flow::unlimited, [&](const ReadMessage &message) {
            DecodedMessage decoded = decode(message);
            return decoded ? Envelope(ReadMessage(), std::move(decoded)) : Envelope(message, DecodedMessage());
        });
    flow::function_node<Envelope, flow::continue_msg, flow::queueing> worker(
        graph, parallelWorker ? flow::unlimited : flow::serial, [&](const Envelope &envelope) {
            if (envelope.second)
                work(envelope.second);
            else
                skip(envelope.first);
            return flow::continue_msg();
        });
    flow::make_edge(source, gate);
    flow::make_edge(gate, reader);
    flow::make_edge(reader, decoder);
    flow::make_edge(decoder, worker);
    flow::make_edge(worker, gate.decrementer());
    source.activate();
    graph.wait_for_all();
}
