// The engine's life cycle and its report: the HTML document kept from construction to
// destruction, the graph exports and the scene snapshots beside it.

#include "align/global/GlobalSfMReconstructionEngine_RelativeMotions.h"

#include "camera/mvg/graph/GraphExport.h"
#include "camera/mvg/sfm/SfM_Data_Io.h"
#include "camera/mvg/system/HtmlDocument.h"

#include <filesystem>
#include <sstream>

namespace mvg::sfm {

namespace {

std::string joined(const std::string &folder, const std::string &name)
{
    return (std::filesystem::path(folder) / name).string();
}

} // namespace

GlobalSfMReconstructionEngine_RelativeMotions::GlobalSfMReconstructionEngine_RelativeMotions(
    const SfM_Data &scene, const std::string &outputDirectory, const std::string &loggingFile)
    : ReconstructionEngine(scene, outputDirectory), sLogging_file_(loggingFile)
{
    if (!reportOn())
        return;
    html_doc_stream_ =
        std::make_shared<htmlDocument::htmlDocumentStream>("GlobalReconstructionEngine SFM report.");
    html_doc_stream_->pushInfo(htmlDocument::htmlMarkup("h1", "GlobalSfMReconstructionEngine_RelativeMotions"));
    html_doc_stream_->pushInfo("<hr>");
    html_doc_stream_->pushInfo("Dataset info:");
    html_doc_stream_->pushInfo("Views count: " + std::to_string(scene.views.size()) + "<br>");
}

GlobalSfMReconstructionEngine_RelativeMotions::~GlobalSfMReconstructionEngine_RelativeMotions()
{
    if (html_doc_stream_)
        htmlDocument::writeHtmlDocument(sLogging_file_, *html_doc_stream_);
}

void GlobalSfMReconstructionEngine_RelativeMotions::exportGraph(const std::string &name, const std::set<IndexT> &nodes,
                                                                const Pair_Set &edges, bool withImage)
{
    graph::exportToGraphvizData(joined(sOut_directory_, name), nodes, edges);
    if (withImage && html_doc_stream_)
        html_doc_stream_->pushInfo(htmlDocument::htmlImageBlock(sOut_directory_, name));
}

void GlobalSfMReconstructionEngine_RelativeMotions::exportScene(const std::string &name, bool withStructure) const
{
    const std::string folder = std::filesystem::path(sLogging_file_).parent_path().string();
    const ESfM_Data parts = withStructure ? ESfM_Data(EXTRINSICS | STRUCTURE) : ESfM_Data(EXTRINSICS);
    // The snapshots are for inspection only: a failed write changes nothing in the run.
    Save(sfm_data_, joined(folder, name + ".ply"), parts);
}

void GlobalSfMReconstructionEngine_RelativeMotions::pushClosingStatistics()
{
    html_doc_stream_->pushInfo("<hr>");
    html_doc_stream_->pushInfo(htmlDocument::htmlMarkup("h1", "Structure from Motion statistics."));
    std::ostringstream os;
    os << "-------------------------------" << "<br>" << "-- View count: " << sfm_data_.views.size() << "<br>"
       << "-- Intrinsic count: " << sfm_data_.intrinsics.size() << "<br>"
       << "-- Pose count: " << sfm_data_.poses.size() << "<br>"
       << "-- Track count: " << sfm_data_.structure.size() << "<br>"
       << "-------------------------------" << "<br>";
    html_doc_stream_->pushInfo(os.str());
}

} // namespace mvg::sfm
