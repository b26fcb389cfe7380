#include "align/averaging/ACDInternal.h"

#include "camera/mvg/graph/CleanGraph.h"

#include <algorithm>
#include <iostream>

namespace mvg::sfm::acd {

void KeepRelativesWithin(RelativeRotations &relatives, const std::set<IndexT> &nodes)
{
    relatives.erase(std::remove_if(relatives.begin(), relatives.end(),
                                   [&](const RelativeRotation &r) { return !nodes.count(r.i) || !nodes.count(r.j); }),
                    relatives.end());
}

bool TripletPrefilter(RelativeRotations &relatives, const ACDOptions &options, bool verbose)
{
    if (verbose)
        std::cout << "[ACD] Triplet pre-filtering (max error: " << options.triplet_max_error_deg << " deg)\n";
    RelativeMap pairMap;
    for (const RelativeRotation &r : relatives)
        pairMap[Pair(r.i, r.j)] = r;
    const PrefilterGraph graph = BuildPrefilterGraph(pairMap);
    const TripletSupport counts = CountTripletSupport(graph, options.triplet_max_error_deg);

    if (verbose) {
        const LoopErrorPercentiles p = ComputeLoopErrorPercentiles(counts.histogram);
        std::cout << "[ACD] Triplet loop errors over " << p.total << " triplets (deg): p25=" << p.p25
                  << "  median=" << p.median << "  p75=" << p.p75 << "  max=" << p.max << std::endl;
    }

    RelativeMap kept;
    int zeroSupport = 0;
    for (std::size_t e = 0; e < graph.pair.size(); ++e) {
        if (counts.support[e] == 0)
            ++zeroSupport;
        else if (counts.bad[e] >= counts.support[e])
            continue;
        kept[graph.pair[e]] = pairMap.at(graph.pair[e]);
    }
    if (verbose)
        std::cout << "[ACD] Edges before triplet filtering: " << pairMap.size()
                  << "\n[ACD] Edges after triplet filtering:  " << kept.size()
                  << "\n[ACD] Zero-support edges (kept, unvalidated): " << zeroSupport << std::endl;

    relatives.clear();
    for (const auto &entry : kept)
        relatives.push_back(entry.second);
    if (verbose)
        std::cout << "[ACD] Edges before triplet filtering: " << pairMap.size() << "\n"
                  << "[ACD] Edges after triplet filtering:  " << relatives.size() << std::endl;

    if (relatives.size() == pairMap.size()) {
        if (verbose)
            std::cout << "[ACD] Triplet filtering removed no edges; skipping connected component cleanup." << std::endl;
        return true;
    }
    const std::set<IndexT> nodes = graph::CleanGraph_KeepLargestBiEdge_Nodes(PairsOf(relatives));
    if (nodes.empty()) {
        if (verbose)
            std::cerr << "[ACD] Graph became empty after triplet cleanup!" << std::endl;
        return false;
    }
    KeepRelativesWithin(relatives, nodes);
    if (verbose)
        std::cout << "[ACD] Cameras after connected component cleanup: " << nodes.size() << "\n"
                  << "[ACD] Edges after connected component cleanup:   " << relatives.size() << std::endl;
    return true;
}

void ConnectivityContract(RelativeRotations &relatives, bool verbose)
{
    const Pair_Set pairs = PairsOf(relatives);
    if (pairs.empty())
        return;
    const std::set<IndexT> nodes = graph::CleanGraph_KeepLargestBiEdge_Nodes(pairs);
    std::size_t inside = 0;
    std::set<IndexT> poses;
    for (const Pair &p : pairs) {
        poses.insert(p.first);
        poses.insert(p.second);
        if (nodes.count(p.first) && nodes.count(p.second))
            ++inside;
    }
    if (inside == pairs.size())
        return;
    KeepRelativesWithin(relatives, nodes);
    if (verbose)
        std::cout << "[ACD] Connectivity contract: graph was disconnected; kept the largest component ("
                  << nodes.size() << " poses, " << relatives.size() << " edges); dropped "
                  << (poses.size() - std::min(nodes.size(), poses.size())) << " poses and "
                  << (pairs.size() - inside) << " edges." << std::endl;
}

} // namespace mvg::sfm::acd
