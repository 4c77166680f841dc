#include "archive/extract_ahead.h"

#include <algorithm>
#include <new>

#include "archive/coder_pool.h"
#include "archive/mv1_codec.h"

namespace morv {
namespace {

// An entry whose packed data and content together pass this is extracted in
// its turn; the window holds at most kWindowBytes and kEntriesPerWorker
// entries per worker.
constexpr std::int64_t kEntryLimit = 8 << 20;
constexpr std::int64_t kWindowBytes = 32 << 20;
constexpr std::size_t kEntriesPerWorker = 4;

}  // namespace

ExtractAhead::ExtractAhead() = default;
ExtractAhead::~ExtractAhead() = default;

void ExtractAhead::Begin(const EntryList& list) {
  while (!window_.empty()) {
    PassOver(window_.front());
    window_.pop_front();
  }
  next_ = list.first;
  const unsigned workers = Volume().workers;
  const std::int64_t worth = Volume().workersFromBytes;
  std::int64_t packed = 0;
  for (const EntryNode* n = list.first; n != nullptr && packed < worth; n = n->next)
    packed += std::max<std::int64_t>(n->header.packedSize, 0);
  ahead_ = workers > 0 && list.count > 1 && packed >= worth;
  if (!ahead_ || pool_) return;
  try {
    pool_ = std::make_unique<CoderPool<DecodedEntry>>(workers);
  } catch (const std::bad_alloc&) {
    ahead_ = false;
    return;
  }
  most_ = std::max<std::size_t>(2, kEntriesPerWorker * workers);
}

void ExtractAhead::Queue(const EntryNode& node) {
  Ahead& a = window_.emplace_back();
  a.node = &node;
  const EntryHeader& h = node.header;
  const std::int64_t available = std::int64_t{Volume().size} - node.dataPosition;
  if (h.packedSize < 0 || h.originalSize < 0 || available < 0) return;
  // What decoding the entry reads: a stored entry its content, a packed one
  // its data and at most one block beyond.
  const std::int64_t data = h.MethodKind() == kMethodStored ? std::max(h.packedSize, h.originalSize) : h.packedSize;
  const std::int64_t want = std::min(data + kBlockSize, available);
  if (want + h.originalSize > kEntryLimit) return;
  std::vector<std::uint8_t> packed;
  try {
    packed.resize(static_cast<std::size_t>(want));
  } catch (const std::bad_alloc&) {
    return;
  }
  std::uint32_t got = 0;
  // A read that fails is left to the entry's turn, which reads again.
  if (ReadVolumeAt(node.dataPosition, packed.data(), static_cast<std::uint32_t>(want), got) != 0 || got < want) return;
  try {
    a.ticket = pool_->Submit([header = h, packed = std::move(packed), available](PoolCoders& coders) {
      DecodedEntry d;
      d.bytes.reserve(static_cast<std::size_t>(header.originalSize) + kBlockSize);
      // A read past the bytes read for the entry is an overrun, unless they
      // reach the end of the volume, where the volume gives no more either.
      MemoryByteSource source(packed);
      d.code = DecodeEntry(header, source, available, coders.unpacker,
                           [&d](const std::uint8_t* block, std::uint32_t count) {
                             d.bytes.insert(d.bytes.end(), block, block + count);
                           });
      d.overran = source.shortRead && static_cast<std::int64_t>(packed.size()) != available;
      return d;
    });
  } catch (const std::bad_alloc&) {
    return;
  }
  a.queued = true;
  a.bytes = want + h.originalSize;
  held_ += a.bytes;
}

void ExtractAhead::FillWindow() {
  while (next_ != nullptr && window_.size() < most_ && (held_ < kWindowBytes || window_.empty())) {
    Queue(*next_);
    next_ = next_->next;
  }
}

void ExtractAhead::PassOver(const Ahead& a) {
  if (a.queued) pool_->Drop(a.ticket);
  held_ -= a.bytes;
}

void ExtractAhead::Extract(const EntryNode& node, const ExtractSink& sink) {
  if (!ahead_) return morv::Extract(node, sink);
  while (!window_.empty() && window_.front().node != &node) {
    PassOver(window_.front());
    window_.pop_front();
  }
  if (window_.empty()) next_ = &node;
  FillWindow();
  const Ahead a = window_.front();
  window_.pop_front();
  held_ -= a.bytes;
  FillWindow();
  if (!a.queued) return morv::Extract(node, sink);
  const DecodedEntry d = pool_->Take(a.ticket);
  // Decoding that read past what was read for it, or ran short of memory,
  // is done again as Extract does it, from the volume.
  if (d.overran || d.code == dos::kNotEnoughMemory) return morv::Extract(node, sink);
  SetVolumeError(kMsgOk);
  for (std::size_t at = 0; at < d.bytes.size() && sink; at += kBlockSize)
    sink(d.bytes.data() + at, static_cast<std::uint32_t>(std::min<std::size_t>(kBlockSize, d.bytes.size() - at)));
  SetVolumeError(d.code);
}

}  // namespace morv
