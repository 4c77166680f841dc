#include "library/library_search.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "archive/coder_pool.h"
#include "archive/mv1_codec.h"
#include "text/string_ops.h"

namespace morv {
namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(50);

// What one entry came to.
struct EntryOutcome {
  bool done = false;
  std::uint8_t fields = 0;
  ContentLine line;
  MessageCode code = kMsgOk;  // the content did not come out whole
};

struct Job {
  std::size_t volume;
  const EntryNode* node;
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

unsigned SearchWorkers() { return DefaultWorkerCount(); }

void SearchLibrary(const SnippetLibrary& library, const SearchQuery& query, LibrarySearch& result,
                   const SearchProgress& progress, unsigned workers) {
  result = LibrarySearch{};
  const TextMatcher matcher(query.text, query.caseSensitive);
  const bool inContent = (query.fields & kSearchContent) != 0;
  const bool threaded = workers > 0 && inContent;
  // The total told while the volumes are still read: what the library's
  // list counted.
  std::uint32_t expected = 0;
  for (const LibraryVolume& v : library.volumes) expected += v.entriesRead;

  // Shared by the workers: the entries as the volumes are read (deques, so
  // that what a worker holds stays where it is while more are added).
  std::vector<VolumeInMemory> volumes(library.volumes.size());
  std::deque<Job> jobs;
  std::deque<EntryOutcome> outcomes;
  std::size_t next = 0;
  bool allRead = false;
  unsigned running = 0;
  std::mutex mutex;
  std::condition_variable added, finished;
  std::atomic<std::uint32_t> done{0};
  std::atomic<bool> stop{false};
  auto total = [&] { return std::max<std::uint32_t>(expected, static_cast<std::uint32_t>(jobs.size())); };

  auto readVolume = [&](std::size_t v) {
    ReadVolumeInMemory(library.volumes[v].path, volumes[v]);
    // The bytes are needed only to decode the contents.
    if (!inContent) volumes[v].bytes = {};
    std::lock_guard lock(mutex);
    for (const EntryNode* n = volumes[v].entries.first; n != nullptr; n = n->next) {
      jobs.push_back({v, n});
      outcomes.emplace_back();
    }
    added.notify_all();
  };

  // Takes entries until none is left or the search stops; each worker with
  // its own decoder and content buffer.
  auto work = [&](bool reportFromHere) {
    Mv1Decompressor decoder;
    std::string content;
    // The first entry is reported at once, so that a stop asked at the
    // start is heeded before the work.
    auto lastReport = std::chrono::steady_clock::time_point{};
    for (;;) {
      std::unique_lock lock(mutex);
      added.wait(lock, [&] { return stop || next < jobs.size() || allRead; });
      if (stop || next >= jobs.size()) break;
      const Job job = jobs[next];
      EntryOutcome& out = outcomes[next];
      ++next;
      lock.unlock();
      const EntryHeader& h = job.node->header;
      if ((query.fields & kSearchTitle) && matcher.In(h.title)) out.fields |= kSearchTitle;
      if ((query.fields & kSearchAuthor) && matcher.In(h.author)) out.fields |= kSearchAuthor;
      if ((query.fields & kSearchKeywords) && matcher.In(h.keywords)) out.fields |= kSearchKeywords;
      if (inContent) {
        out.code = DecodeContent(volumes[job.volume], *job.node, decoder, content);
        if (out.code == kMsgOk) {
          if (const std::size_t at = matcher.Find(content); at != std::string::npos) {
            out.fields |= kSearchContent;
            out.line = LineAt(content, at);
          }
        }
      }
      out.done = true;
      done.fetch_add(1, std::memory_order_relaxed);
      if (reportFromHere && progress && std::chrono::steady_clock::now() - lastReport >= kProgressInterval) {
        lastReport = std::chrono::steady_clock::now();
        if (!progress(done.load(), total())) stop = true;
      }
    }
  };
  auto stopNow = [&] {
    std::lock_guard lock(mutex);
    stop = true;
    added.notify_all();
  };

  std::vector<std::thread> threads;
  if (threaded && progress && !progress(0, expected)) stop = true;  // a stop asked before the work begins
  if (threaded && !stop) {
    // The workers start at once and decode each volume's entries while the
    // next volume is read.
    for (unsigned i = 0; i < workers; ++i) {
      try {
        {
          std::lock_guard lock(mutex);
          ++running;
        }
        threads.emplace_back([&] {
          work(false);
          std::lock_guard lock(mutex);
          --running;
          finished.notify_all();
        });
      } catch (const std::system_error&) {
        std::lock_guard lock(mutex);
        --running;  // the host gives no more threads; those started do the work
        break;
      }
    }
  }
  auto lastReport = std::chrono::steady_clock::now();
  for (std::size_t v = 0; v < volumes.size() && !stop; ++v) {
    readVolume(v);
    if (!threads.empty() && progress && std::chrono::steady_clock::now() - lastReport >= kProgressInterval) {
      lastReport = std::chrono::steady_clock::now();
      if (!progress(done.load(), total())) stopNow();
    }
  }
  {
    std::lock_guard lock(mutex);
    allRead = true;
    added.notify_all();
  }
  if (!stop && threads.empty()) work(true);
  if (!threads.empty()) {
    std::unique_lock lock(mutex);
    while (running > 0) {
      if (finished.wait_for(lock, kProgressInterval, [&] { return running == 0; })) break;
      lock.unlock();
      if (progress && !progress(done.load(), total())) stopNow();
      lock.lock();
    }
    lock.unlock();
    for (std::thread& t : threads) t.join();
  }
  result.entries = static_cast<std::uint32_t>(jobs.size());
  result.searched = done.load();
  result.stopped = stop.load();
  if (progress && !result.stopped && !progress(result.searched, result.entries)) result.stopped = true;

  // The outcomes in the order of the library, whatever thread found them.
  std::size_t j = 0;
  for (std::size_t v = 0; v < volumes.size(); ++v) {
    for (; j < jobs.size() && jobs[j].volume == v; ++j) {
      const EntryOutcome& out = outcomes[j];
      if (!out.done) continue;
      if (out.code != kMsgOk) result.faults.push_back({v, jobs[j].node->header.fileName, out.code});
      if (out.fields == 0) continue;
      SearchHit hit;
      hit.volume = v;
      hit.entry.header = jobs[j].node->header;
      hit.entry.dataPosition = jobs[j].node->dataPosition;
      hit.entry.headerPosition = jobs[j].node->headerPosition;
      hit.fields = out.fields;
      hit.line = out.line;
      result.hits.push_back(std::move(hit));
    }
    if (volumes[v].fault != kMsgOk) result.faults.push_back({v, {}, volumes[v].fault});
  }
}

}  // namespace morv
