#include "viewer/line_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/program_environment.h"
#include "viewer/line_scan.h"

namespace morv {
namespace {

ReaderAllocator gAllocator = nullptr;

// The counting reads this much at a time: large reads cost fewer calls, and
// a read of this size still stays in the processor's cache while it is
// scanned.
constexpr std::uint32_t kCountChunk = 256 * 1024;

// The memory for `count` values of T, or none.
template <typename T>
std::unique_ptr<T[]> Allocate(std::size_t count) {
  if (gAllocator != nullptr && gAllocator(count * sizeof(T)) == nullptr) return nullptr;
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]());
}

// Appends an entry, growing the index; false when there is no memory.
bool Record(LineFile& f, const LineIndexEntry& entry) {
  if (f.indexUsed == f.indexCapacity) {
    const std::size_t capacity = std::max<std::size_t>(64, f.indexCapacity * 2);
    auto grown = Allocate<LineIndexEntry>(capacity);
    if (!grown) return false;
    std::copy_n(f.index.get(), f.indexUsed, grown.get());
    f.index = std::move(grown);
    f.indexCapacity = capacity;
  }
  f.index[f.indexUsed++] = entry;
  return true;
}

// The counting pass: the file read from its start in large pieces, its line
// ends counted and, for every block, the first line that begins in it
// recorded. The result is what ReadLine line after line gives. Also finds
// whether the file is UTF-8. False when there is no memory; otherwise the
// status is that of the read that ended it (-1 at the end of the file).
bool CountLines(LineFile& f, std::int64_t fileSize) {
  // A small file is read in one piece of its size (a file that grows
  // meanwhile in more of them).
  const auto chunkSize = static_cast<std::uint32_t>(std::clamp<std::int64_t>(fileSize, 4096, kCountChunk));
  auto chunk = Allocate<std::uint8_t>(chunkSize);
  if (!chunk || !Record(f, {1, 0, false})) return false;
  std::int64_t at = 0;
  if (const std::uint16_t rc = dos::Seek64(f.handle, 0, dos::kSeekStart, at); rc != dos::kOk) {
    f.status = static_cast<std::int16_t>(rc);
    return true;
  }
  const std::int64_t size = f.size;
  std::int64_t ends = 0;
  std::int64_t wanted = size;  // line starts before this are in blocks that have their entry
  bool afterCr = false;
  std::uint8_t last = 0, beforeLast = 0;
  std::int64_t total = 0;
  Utf8Check utf8;
  while (true) {
    std::uint32_t got = 0;
    if (const std::uint16_t rc = dos::Read(f.handle, chunk.get(), chunkSize, got); rc != dos::kOk) {
      f.status = static_cast<std::int16_t>(rc);
      f.lineCount = ends;
      return true;
    }
    if (got == 0) break;
    const std::uint8_t* p = chunk.get();
    bool high = false;
    std::size_t i = 0;
    while (i < got) {
      const std::int64_t pos = total + static_cast<std::int64_t>(i);
      if (pos + 1 < wanted) {
        // A line end here starts a line before `wanted`: it is only counted.
        const auto run = static_cast<std::size_t>(std::min<std::int64_t>(got - i, wanted - 1 - pos));
        ends += static_cast<std::int64_t>(CountLineEnds(p + i, run, afterCr, high));
        afterCr = p[i + run - 1] == kCr;
        i += run;
        continue;
      }
      const std::size_t found = FindLineEnd(p + i, got - i, afterCr, high);
      if (found == got - i) {
        afterCr = false;
        i = got;
        break;
      }
      const std::size_t end = i + found;
      ++ends;
      afterCr = p[end] == kCr;
      const std::int64_t start = total + static_cast<std::int64_t>(end) + 1;
      if (!Record(f, {ends + 1, start, afterCr})) return false;
      wanted = (start / size + 1) * size;
      i = end + 1;
    }
    if (!utf8.Broken() && (high || !utf8.Valid())) utf8.Feed(p, got);
    beforeLast = got >= 2 ? p[got - 2] : last;
    last = p[got - 1];
    total += got;
  }
  // A Ctrl-Z that ends the file is not text; a last line without a line end
  // counts.
  const bool ctrlZ = last == kCtrlZ;
  const std::int64_t textSize = total - (ctrlZ ? 1 : 0);
  const std::uint8_t lastText = ctrlZ ? beforeLast : last;
  f.lineCount = ends + (textSize > 0 && lastText != kCr && lastText != kLf ? 1 : 0);
  while (f.indexUsed > 1 && f.index[f.indexUsed - 1].line > f.lineCount) --f.indexUsed;
  // The index keeps what it holds and no more: up to half of it would be
  // room for growth it no longer needs.
  if (f.indexUsed < f.indexCapacity) {
    if (auto fitted = Allocate<LineIndexEntry>(f.indexUsed)) {
      std::copy_n(f.index.get(), f.indexUsed, fitted.get());
      f.index = std::move(fitted);
      f.indexCapacity = f.indexUsed;
    }
  }
  f.utf8 = utf8.Valid() && utf8.NonAscii();
  f.status = kBlockEndOfFile;
  return true;
}

}  // namespace

void SetReaderAllocator(ReaderAllocator allocator) { gAllocator = allocator; }

std::unique_ptr<LineFile> InitLineFile(std::string_view name, std::uint32_t requested) {
  if (requested < 256) return nullptr;
  auto file = std::unique_ptr<LineFile>(new (std::nothrow) LineFile);
  if (!file) return nullptr;
  file->blockBuffer = Allocate<std::uint8_t>(requested);
  if (!file->blockBuffer) return nullptr;
  file->bufferSize = requested;
  file->fileName = ExpandPath(name).view();

  std::int64_t fileSize = 0;
  if (file->Open(file->blockBuffer.get(), requested, name) == 0) fileSize = file->FileSize();
  if (file->status != 0) return file;
  if (!CountLines(*file, fileSize)) {
    file->Done();
    return nullptr;
  }
  if (file->status == kBlockEndOfFile) {
    // The file position is past the counting: the buffer is read again.
    file->filled = 0;
    file->Rewind();
  }
  file->currentText.clear();
  return file;
}

std::int16_t LineFile::GotoLine(std::int64_t n) {
  if (n > lineCount || n < 1) return status = kBlockPastEnd;
  if (currentLine == 0 || n != currentLine + 1) {
    // The last entry that begins at line n or before it.
    const LineIndexEntry* first = index.get();
    const LineIndexEntry* last = index.get() + indexUsed;
    const LineIndexEntry* after =
        std::upper_bound(first, last, n, [](std::int64_t line, const LineIndexEntry& e) { return line < e.line; });
    const LineIndexEntry& entry = *(after - 1);
    currentLine = 0;
    if (Seek(entry.position) != 0) return status;
    afterCr = entry.afterCr;
    for (std::int64_t skip = entry.line; skip < n; ++skip)
      if (SkipLine() != 0) return status;
  }
  if (ReadLine(currentText) != 0) {
    currentLine = 0;
    return status;
  }
  currentLine = n;
  return status;
}

void LineFile::Done() {
  index.reset();
  indexCapacity = 0;
  indexUsed = 0;
  Close();
  blockBuffer.reset();
}

}  // namespace morv
