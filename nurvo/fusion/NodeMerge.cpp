#include "nurvo/fusion/NodeMerge.h"

#include "nurvo/IOError.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>

namespace {

struct InputRange {
  std::unique_ptr<NodeFileReader<FullNodeRecord>> reader;
  FullNodeRecord current;
  std::size_t order = 0;  // file position, breaks ties between equal keys
};

bool keepPending(const MortonCode& pending, const MortonCode& next) { return !pending.isAncestorOf(next); }

// Feeds the records of all ranges to fold in key order.
template <typename Fold>
void forEachInKeyOrder(std::vector<InputRange>& ranges, Fold&& fold) {
  std::vector<InputRange*> live;
  for (InputRange& r : ranges)
    if (r.reader->next(r.current)) live.push_back(&r);
  if (live.size() == 1) {
    InputRange& r = *live[0];
    do fold(r.current);
    while (r.reader->next(r.current));
  } else if (live.size() == 2) {
    InputRange* a = live[0];
    InputRange* b = live[1];
    while (a && b) {
      // Equal keys: the second file's record first.
      InputRange*& take = (a->current.key < b->current.key) ? a : b;
      fold(take->current);
      if (!take->reader->next(take->current)) take = nullptr;
    }
    for (InputRange* rest : {a, b})
      if (rest) {
        do fold(rest->current);
        while (rest->reader->next(rest->current));
      }
  } else if (live.size() > 2) {
    auto later = [](const InputRange* x, const InputRange* y) {
      if (y->current.key < x->current.key) return true;
      if (x->current.key < y->current.key) return false;
      return x->order > y->order;
    };
    std::make_heap(live.begin(), live.end(), later);
    while (!live.empty()) {
      std::pop_heap(live.begin(), live.end(), later);
      InputRange* r = live.back();
      fold(r->current);
      if (r->reader->next(r->current))
        std::push_heap(live.begin(), live.end(), later);
      else
        live.pop_back();
    }
  }
}

}  // namespace

template <typename OutRecord>
void merge(const std::vector<std::string>& files, const std::string& outfile, const std::function<void()>& callback) {
  std::cout << "files: " << files.size() << '\n';
  for (const std::string& f : files) std::cout << "\t - " << f << '\n';

  std::vector<InputRange> ranges(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    ranges[i].reader = std::make_unique<NodeFileReader<FullNodeRecord>>(files[i]);
    ranges[i].order = i;
    if (!ranges[i].reader->isOpen())
      throw std::runtime_error("While merging, failed to open file nr. " + std::to_string(i + 1) + "/" +
                               std::to_string(files.size()) + " (" + files[i] + ")");
  }
  std::cout << "k-way merging of partial octrees (" << outfile << ")" << std::endl;

  bool written = false;
  {
    NodeFileWriter<OutRecord> out(outfile);
    try {
      LeafWriter<OutRecord> writer(out, keepPending);
      FullNodeRecord current;
      bool any = false;
      std::uint64_t counter = 0;
      std::plus<ScaleData> combine;
      forEachInKeyOrder(ranges, [&](const FullNodeRecord& r) {
        if (!any) {
          current = r;
          any = true;
          return;
        }
        if (counter++ % 1000 == 0) callback();
        if (current.key < r.key) {
          writer.put(current.key, current.value);
          current = r;
        } else {
          current.value = combine(current.value, r.value);
        }
      });
      if (any) writer.put(current.key, current.value);
      writer.flush();
      written = out.finish();
    } catch (...) {
      out.finish();
      std::error_code ec;
      std::filesystem::remove(outfile, ec);
      throw;
    }
  }
  for (InputRange& r : ranges) r.reader->close();
  if (!written) {
    std::error_code ec;
    std::filesystem::remove(outfile, ec);
    throw nurvo::IOError("Could not write merged octree to file");
  }
  for (const std::string& f : files) std::remove(f.c_str());
}

template <typename OutRecord>
void mergeNodeFiles(const std::vector<std::string>& files, const std::string& outfile,
                    const std::function<void()>& callback, std::size_t groupSize) {
  if (files.empty()) return;
  if (files.size() == 1) {
    merge<OutRecord>(files, outfile, callback);
    return;
  }
  if (groupSize < 2) throw std::invalid_argument("mergeNodeFiles: a merge group needs at least two files");
  std::vector<std::string> list = files;
  for (std::size_t round = 0; list.size() > 1; ++round) {
    const bool last = list.size() <= groupSize;
    std::vector<std::string> next;
    for (std::size_t g = 0; g * groupSize < list.size(); ++g) {
      const auto begin = list.begin() + std::ptrdiff_t(g * groupSize);
      const auto end = list.begin() + std::ptrdiff_t(std::min(list.size(), (g + 1) * groupSize));
      const std::vector<std::string> group(begin, end);
      const std::string path = outfile + "_" + std::to_string(round) + "_" + std::to_string(g);
      if (last)
        merge<OutRecord>(group, path, callback);
      else
        merge<FullNodeRecord>(group, path, callback);
      next.push_back(path);
    }
    list.swap(next);
  }
  std::filesystem::rename(list.front(), outfile);
}

template void merge<FullNodeRecord>(const std::vector<std::string>&, const std::string&,
                                    const std::function<void()>&);
template void merge<CompactNodeRecord>(const std::vector<std::string>&, const std::string&,
                                       const std::function<void()>&);
template void mergeNodeFiles<FullNodeRecord>(const std::vector<std::string>&, const std::string&,
                                             const std::function<void()>&, std::size_t);
template void mergeNodeFiles<CompactNodeRecord>(const std::vector<std::string>&, const std::string&,
                                                const std::function<void()>&, std::size_t);
