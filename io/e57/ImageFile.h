#pragma once

#include "io/e57/Nodes.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace e57 {

class PagedFile;

constexpr int ChecksumPolicyAll = 100;

struct FileData {
    std::unique_ptr<PagedFile> file;
    std::string fileName;
    bool writing = false;
    bool open = false;
    std::shared_ptr<NodeData> root;
    std::vector<std::pair<std::string, std::string>> extensions; // prefix, URI
    uint64_t nextLogical = 0;    // writer: first free logical byte
    int openWriters = 0;
    ~FileData();
};

// An E57 file opened for reading ("r": header and XML read at once) or
// writing ("w": the tree is written at close). A file opened for writing
// and not closed is deleted when its last handle goes.
class ImageFile {
public:
    ImageFile(const std::string &fileName, const std::string &mode,
              int checksumPolicy = ChecksumPolicyAll);
    StructureNode root() const;
    void close();
    bool isOpen() const { return d_->open; }
    bool isWritable() const { return d_->writing; }
    bool extensionsLookupPrefix(const std::string &prefix, std::string &uri) const;
    void extensionsAdd(const std::string &prefix, const std::string &uri);
    const std::shared_ptr<FileData> &impl() const { return d_; }

private:
    std::shared_ptr<FileData> d_;
    std::string fileName_;
};

} // namespace e57
