#include "library/library_search.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "archive/coder_pool.h"
#include "archive/mv1_codec.h"
#include "text/string_ops.h"

namespace morv {
namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(50);

// What one entry came to.
struct EntryOutcome {
  std::uint8_t fields = 0;
  ContentLine line;
  MessageCode code = kMsgOk;  // the content did not come out whole
};

// What the entries of one volume came to, in volume order; code
// kNotEnoughMemory when a worker could not hold them.
struct VolumeOutcomes {
  std::vector<EntryOutcome> entries;
  MessageCode code = kMsgOk;
};

// An entry of the library as the search meets it, in library order.
struct SearchedEntry {
  std::size_t volume;
  const EntryNode* node;
  EntryOutcome outcome;
};

}  // namespace

TextMatcher::TextMatcher(std::string_view text, bool caseSensitive) : caseSensitive_(caseSensitive) {
  for (int c = 0; c < 256; ++c)
    fold_[static_cast<std::size_t>(c)] = caseSensitive ? static_cast<char>(c) : UpCaseIntl(static_cast<char>(c));
  folded_.reserve(text.size());
  for (char c : text) folded_.push_back(fold_[static_cast<std::uint8_t>(c)]);
}

std::size_t TextMatcher::Find(std::string_view haystack) const {
  if (folded_.empty()) return std::string_view::npos;
  if (caseSensitive_) return haystack.find(folded_);
  // The haystack is folded into a buffer of the thread's own, so that one
  // matcher serves every worker at once.
  thread_local std::string folded;
  folded.resize(haystack.size());
  std::transform(haystack.begin(), haystack.end(), folded.begin(),
                 [this](char c) { return fold_[static_cast<std::uint8_t>(c)]; });
  return std::string_view(folded).find(folded_);
}

ContentLine LineAt(std::string_view content, std::size_t at) {
  if (!content.empty() && content.back() == '\x1A') content.remove_suffix(1);
  at = std::min(at, content.size());
  ContentLine line;
  line.number = 1;
  std::size_t start = 0;
  for (std::size_t i = 0; i < at; ++i) {
    if (content[i] == '\r' || (content[i] == '\n' && (i == 0 || content[i - 1] != '\r'))) ++line.number;
    if (content[i] == '\r' || content[i] == '\n') start = i + 1;
  }
  const std::size_t end = content.find_first_of("\r\n", at);
  line.text = std::string(content.substr(start, (end == std::string_view::npos ? content.size() : end) - start));
  return line;
}

void SearchLibrary(const SnippetLibrary& library, const SearchQuery& query, LibrarySearch& result,
                   const SearchProgress& progress, unsigned workers) {
  result = LibrarySearch{};
  const TextMatcher matcher(query.text, query.caseSensitive);
  const bool inContent = (query.fields & kSearchContent) != 0;
  // The total told while the volumes are still read: what the library's
  // list counted.
  std::uint32_t expected = 0;
  for (const LibraryVolume& v : library.volumes) expected += v.entriesRead;

  // What one entry comes to, on whatever thread, with that thread's decoder.
  auto search = [&matcher, &query, inContent](const VolumeInMemory& volume, const EntryNode& node,
                                              Mv1Decompressor& decoder) {
    EntryOutcome out;
    const EntryHeader& h = node.header;
    if ((query.fields & kSearchTitle) && matcher.In(h.title)) out.fields |= kSearchTitle;
    if ((query.fields & kSearchAuthor) && matcher.In(h.author)) out.fields |= kSearchAuthor;
    if ((query.fields & kSearchKeywords) && matcher.In(h.keywords)) out.fields |= kSearchKeywords;
    if (inContent) {
      std::string content;
      out.code = DecodeContent(volume, node, decoder, content);
      if (out.code == kMsgOk) {
        if (const std::size_t at = matcher.Find(content); at != std::string::npos) {
          out.fields |= kSearchContent;
          out.line = LineAt(content, at);
        }
      }
    }
    return out;
  };

  std::vector<VolumeInMemory> volumes(library.volumes.size());  // never resized: the jobs hold on to them
  std::vector<SearchedEntry> entries;
  // Searches the entries of a volume, on whatever thread, with that
  // thread's decoder.
  auto searchVolume = [&search](const VolumeInMemory& volume, Mv1Decompressor& decoder) {
    VolumeOutcomes outcomes;
    for (const EntryNode* n = volume.entries.first; n != nullptr; n = n->next)
      outcomes.entries.push_back(search(volume, *n, decoder));
    return outcomes;
  };
  // With workers, a volume's contents are decoded on one of them while the
  // next volumes are read; without, each volume in its turn here.
  std::optional<CoderPool<VolumeOutcomes>> pool;
  if (workers > 0 && inContent) pool.emplace(workers);
  std::vector<std::size_t> tickets(volumes.size());
  std::vector<std::size_t> firstEntry(volumes.size() + 1, 0);  // of each volume, in `entries`
  Mv1Decompressor decoder;
  bool stop = progress && !progress(0, expected);  // a stop asked before the work begins
  auto lastReport = std::chrono::steady_clock::now();
  std::size_t taken = 0;      // the entries whose outcome is in, from the first on
  std::size_t volumesIn = 0;  // the volumes whose outcomes are in
  // Takes the outcomes of the volumes before `end`, in order, telling the
  // progress about every 50 ms.
  auto takeUpTo = [&](std::size_t end) {
    for (; volumesIn < end && !stop; ++volumesIn) {
      const std::size_t v = volumesIn;
      VolumeOutcomes outcomes = pool ? pool->Take(tickets[v]) : searchVolume(volumes[v], decoder);
      // A worker short of memory: searched again here.
      if (outcomes.code != kMsgOk) outcomes = searchVolume(volumes[v], decoder);
      for (std::size_t i = 0; i < outcomes.entries.size() && firstEntry[v] + i < entries.size(); ++i)
        entries[firstEntry[v] + i].outcome = outcomes.entries[i];
      taken = firstEntry[v + 1];
      std::vector<std::uint8_t>().swap(volumes[v].bytes);  // done with
      if (progress && std::chrono::steady_clock::now() - lastReport >= kProgressInterval) {
        lastReport = std::chrono::steady_clock::now();
        if (!progress(static_cast<std::uint32_t>(taken),
                      std::max<std::uint32_t>(expected, static_cast<std::uint32_t>(entries.size()))))
          stop = true;
      }
    }
  };
  std::size_t read = 0;
  for (; read < volumes.size() && !stop; ++read) {
    const std::size_t v = read;
    ReadVolumeInMemory(library.volumes[v].path, volumes[v]);
    // The bytes are needed only to decode the contents.
    if (!inContent) volumes[v].bytes = {};
    for (const EntryNode* n = volumes[v].entries.first; n != nullptr; n = n->next)
      entries.push_back(SearchedEntry{v, n, {}});
    firstEntry[v + 1] = entries.size();
    if (pool) {
      tickets[v] = pool->Submit(
          [&searchVolume, &volume = volumes[v]](PoolCoders& coders) { return searchVolume(volume, coders.unpacker); });
      // The volumes whose outcomes are surely in by now (all but the last
      // few, still on the workers) are taken, so that their bytes go.
      if (v >= workers) takeUpTo(v - workers + 1);
    } else {
      takeUpTo(v + 1);
    }
  }
  takeUpTo(read);
  if (pool) pool->Clear();  // what a stop left queued
  result.entries = static_cast<std::uint32_t>(entries.size());
  result.searched = static_cast<std::uint32_t>(taken);
  result.stopped = stop;
  if (progress && !result.stopped && !progress(result.searched, result.entries)) result.stopped = true;

  // The outcomes in the order of the library.
  std::size_t j = 0;
  for (std::size_t v = 0; v < volumes.size(); ++v) {
    for (; j < entries.size() && entries[j].volume == v; ++j) {
      if (j >= taken) continue;
      const SearchedEntry& e = entries[j];
      if (e.outcome.code != kMsgOk) result.faults.push_back({v, e.node->header.fileName, e.outcome.code});
      if (e.outcome.fields == 0) continue;
      SearchHit hit;
      hit.volume = v;
      hit.entry.header = e.node->header;
      hit.entry.dataPosition = e.node->dataPosition;
      hit.entry.headerPosition = e.node->headerPosition;
      hit.fields = e.outcome.fields;
      hit.line = e.outcome.line;
      result.hits.push_back(std::move(hit));
    }
    if (volumes[v].fault != kMsgOk) result.faults.push_back({v, {}, volumes[v].fault});
  }
}

}  // namespace morv
