#pragma once

#include "io/e57/Nodes.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace e57 {

// Parses the XML section (Xerces-C, SAX2) into the element tree; fills the
// namespace declarations of the root as extensions (prefix, URI).
std::shared_ptr<NodeData> parseXmlTree(const std::string &xml, const std::shared_ptr<FileData> &file,
                                       std::vector<std::pair<std::string, std::string>> &extensions);

} // namespace e57

namespace e57 {

// The XML section of a tree, with the E57 default namespace and the
// extension prefixes declared on the root.
std::string writeXmlTree(const NodeData &root,
                         const std::vector<std::pair<std::string, std::string>> &extensions);

} // namespace e57
