// Extraction of many entries of the open volume one after the other, while
// worker threads (Volume().workers of them) decode the entries that come
// next. This thread reads each entry's packed data from the volume ahead of
// its turn and a worker decodes it into memory; in its turn the content goes
// to the sink on this thread, exactly as Extract hands it on, and the code
// is what Extract would set. Every read of the volume and every call of a
// sink stays on this thread, in list order.
//
// What is held in memory stays bounded whatever the number of entries: a
// window of entries ahead, a few per worker and some tens of MB at most. An
// entry too big for the window, one whose decoding would read past the
// bytes read for it (damaged data), and one that memory would not hold are
// extracted in their turn by Extract itself, and so is every entry of a
// list too small to be worth the threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "archive/entry_list.h"
#include "archive/volume_access.h"

namespace morv {

template <class Result>
class CoderPool;

// An entry's content decoded ahead, and the code of its extraction.
struct DecodedEntry {
  std::vector<std::uint8_t> bytes;
  std::uint16_t code = 0;
  bool overran = false;  // wanted bytes past those read for it: to be extracted in its turn
};

class ExtractAhead {
 public:
  ExtractAhead();
  ~ExtractAhead();
  ExtractAhead(const ExtractAhead&) = delete;
  ExtractAhead& operator=(const ExtractAhead&) = delete;

  // The list's entries, of the volume that is open, are extracted from now
  // on, in list order; the list must stay as it is and the volume open until
  // the next Begin or the end of this. What was ahead of an earlier list is
  // dropped; the workers stay for the next.
  void Begin(const EntryList& list);
  // Extract(node) with `sink` for the extraction sink: the content in
  // blocks of kBlockSize (the last shorter), then the code in VolumeError.
  // The node is one of the list's, after the node of the last call; the
  // entries between are passed over.
  void Extract(const EntryNode& node, const ExtractSink& sink);

 private:
  struct Ahead {
    const EntryNode* node = nullptr;
    bool queued = false;      // else extracted in its turn
    std::size_t ticket = 0;   // when queued
    std::int64_t bytes = 0;   // of memory it holds
  };
  void FillWindow();
  void Queue(const EntryNode& node);
  void PassOver(const Ahead& a);

  std::unique_ptr<CoderPool<DecodedEntry>> pool_;  // made for the first list worth it
  bool ahead_ = false;                              // else every entry of this list in its turn
  const EntryNode* next_ = nullptr;                 // the first entry not yet in the window
  std::deque<Ahead> window_;
  std::int64_t held_ = 0;  // bytes the window holds
  std::size_t most_ = 0;   // entries the window holds at most
};

}  // namespace morv
