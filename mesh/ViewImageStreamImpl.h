#pragma once

#include "core/Approximator.h"

#include <utility>

namespace ViewImageStreamDetail {

template <typename T>
struct Indexed
{
    std::size_t index = 0;
    std::shared_ptr<T> value;
};

} // namespace ViewImageStreamDetail

template <typename Buffer, typename Decoded, typename Read, typename Decode, typename Work>
void streamViewImages(const std::vector<std::uint64_t> &viewIds, const Approximator::Base *checkPoint,
                      std::size_t gate, const Read &read, const Decode &decode, const Work &work)
{
    namespace flow = tbb::flow;
    using BufferMessage = ViewImageStreamDetail::Indexed<Buffer>;
    using DecodedMessage = ViewImageStreamDetail::Indexed<Decoded>;
    if (viewIds.empty())
        return;
    const auto check = [checkPoint] {
        if (checkPoint)
            checkPoint->checkPoint();
    };

    std::size_t next = 0;
    flow::graph graph;
    flow::input_node<std::size_t> source(graph, [&](tbb::flow_control &control) -> std::size_t {
        if (next >= viewIds.size()) {
            control.stop();
            return 0;
        }
        return next++;
    });
    flow::limiter_node<std::size_t, flow::continue_msg> imageGate(graph, gate);
    flow::function_node<std::size_t, BufferMessage, flow::queueing> reader(
        graph, 1, [&](std::size_t index) {
            check();
            return BufferMessage{index, std::make_shared<Buffer>(read(viewIds[index]))};
        });
    flow::function_node<BufferMessage, DecodedMessage, flow::queueing> decoder(
        graph, flow::unlimited, [&](const BufferMessage &input) {
            check();
            DecodedMessage output{input.index, std::make_shared<Decoded>(decode(*input.value))};
            return output;
        });
    flow::sequencer_node<DecodedMessage> inOrder(graph, [](const DecodedMessage &m) { return m.index; });
    flow::function_node<DecodedMessage, flow::continue_msg, flow::queueing> worker(
        graph, 1, [&](const DecodedMessage &input) {
            check();
            work(*input.value);
            return flow::continue_msg();
        });

    flow::make_edge(source, imageGate);
    flow::make_edge(imageGate, reader);
    flow::make_edge(reader, decoder);
    flow::make_edge(decoder, inOrder);
    flow::make_edge(inOrder, worker);
    flow::make_edge(worker, imageGate.decrementer());
    source.activate();
    graph.wait_for_all();
}
