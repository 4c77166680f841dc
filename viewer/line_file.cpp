#include "viewer/line_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/program_environment.h"

namespace morv {
namespace {

ReaderAllocator gAllocator = nullptr;

// The memory for `count` values of T, or none.
template <typename T>
std::unique_ptr<T[]> Allocate(std::size_t count) {
  if (gAllocator != nullptr && gAllocator(count * sizeof(T)) == nullptr) return nullptr;
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]());
}

// The bytes of the line being counted, by the rules of ReadLine: a first
// byte LF is dropped; the line is text when anything else was consumed.
struct CountedLine {
  bool first = true;
  bool text = false;
  void Consume(const std::uint8_t* p, std::size_t n) {
    if (n == 0) return;
    if (first) {
      first = false;
      if (*p == '\n') --n;
    }
    if (n > 0) text = true;
  }
};

// The CR bytes of [p, end), eight at a time: a byte of x is 0 exactly where
// the byte was CR, and the expression marks each such byte with its bit 7.
std::size_t CountCr(const std::uint8_t* p, const std::uint8_t* end) {
  constexpr std::uint64_t kCr = 0x0D0D0D0D0D0D0D0DULL;
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  std::size_t n = 0;
  for (; end - p >= 8; p += 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    const std::uint64_t x = w ^ kCr;
    const std::uint64_t marks = ~(((x & kLow7) + kLow7) | x | kLow7) >> 7;  // 1 in each CR byte
    n += static_cast<std::size_t>((marks * 0x0101010101010101ULL) >> 56);
  }
  for (; p < end; ++p) n += *p == '\r';
  return n;
}

}  // namespace

void CountLines(LineFile& f) {
  CountedLine line;
  std::int16_t rc = 0;
  while (true) {
    const std::uint8_t* p = f.buffer + f.cursor;
    const std::uint8_t* end = f.buffer + f.filled;
    while (p < end) {
      if (f.block > static_cast<std::uint32_t>(f.indexUsed) && f.indexUsed < f.indexCapacity) {
        // An entry is due: the next line's end is where it starts.
        const auto* cr = static_cast<const std::uint8_t*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)));
        if (cr == nullptr) {
          line.Consume(p, static_cast<std::size_t>(end - p));
          p = end;
          break;
        }
        line.Consume(p, static_cast<std::size_t>(cr - p));
        ++f.lineCount;
        line = CountedLine{};
        p = cr + 1;
        f.cursor = static_cast<std::uint16_t>(p - f.buffer);
        f.index[f.indexUsed++] = {f.lineCount + 1, f.Position()};
      } else {
        // No entry is due in this block: its line ends are only counted.
        const std::size_t crs = CountCr(p, end);
        if (crs > 0) {
          f.lineCount += static_cast<std::int32_t>(crs);
          line = CountedLine{};
          p = static_cast<const std::uint8_t*>(memrchr(p, '\r', static_cast<std::size_t>(end - p))) + 1;
        }
        line.Consume(p, static_cast<std::size_t>(end - p));
        p = end;
      }
    }
    f.cursor = f.filled;
    f.remaining = 0;
    rc = f.FillBuffer();
    if (rc != 0) break;
  }
  if (rc == kBlockEndOfFile && line.text) {
    // The last line has no CR: it counts, and the buffer counts as read.
    f.cursor = f.filled;
    f.remaining = 0;
    ++f.lineCount;
    if (f.block > static_cast<std::uint32_t>(f.indexUsed) && f.indexUsed < f.indexCapacity)
      f.index[f.indexUsed++] = {f.lineCount + 1, f.Position()};
  }
  f.status = rc;
}

void SetReaderAllocator(ReaderAllocator allocator) { gAllocator = allocator; }

std::unique_ptr<LineFile> InitLineFile(std::string_view name, std::uint16_t requested) {
  if (requested < 256) return nullptr;
  auto file = std::unique_ptr<LineFile>(new (std::nothrow) LineFile);
  if (!file) return nullptr;
  file->blockBuffer = Allocate<std::uint8_t>(requested);
  if (!file->blockBuffer) return nullptr;
  file->bufferSize = requested;
  file->fileName = ExpandPath(name).view();

  if (file->Open(file->blockBuffer.get(), requested, name) == 0) {
    const std::int32_t total = file->FileSize();
    if (file->status == 0) {
      const std::int32_t capacity = total / requested + 1;
      if (capacity > kMaxLineIndex) {
        file->Done();
        return nullptr;
      }
      file->index = Allocate<LineIndexEntry>(static_cast<std::size_t>(capacity));
      if (!file->index) {
        file->Done();
        return nullptr;
      }
      file->indexCapacity = static_cast<std::int16_t>(capacity);
    }
  }
  if (file->status != 0) return file;

  file->index[0] = {1, 0};
  file->indexUsed = 1;
  CountLines(*file);
  if (file->status == kBlockEndOfFile) file->Rewind();
  file->currentText.clear();
  return file;
}

std::int16_t LineFile::GotoLine(std::int32_t n) {
  if (n > lineCount || n < 1) return status = kBlockPastEnd;
  if (n != currentLine + 1) {
    // The entry before the first one (from the second on) that starts at
    // line n or later; the last entry when none does.
    const LineIndexEntry* first = index.get() + 1;
    const LineIndexEntry* last = index.get() + indexUsed;
    const LineIndexEntry* stop =
        std::lower_bound(first, last, n, [](const LineIndexEntry& e, std::int32_t line) { return e.line < line; });
    const LineIndexEntry& entry = *(stop - 1);
    if (Seek(entry.position) != 0) return status;
    if (ReadLine(currentText) != 0) return status;
    currentLine = entry.line;
  } else {
    if (ReadLine(currentText) != 0) return status;
    currentLine = n;
  }
  while (status == 0 && currentLine < n) {
    if (ReadLine(currentText) == 0) ++currentLine;
  }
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
