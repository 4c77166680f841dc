#include "viewer/line_file.h"

#include <algorithm>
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

}  // namespace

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
  while (file->ReadLine(file->currentText) == 0) {
    ++file->lineCount;
    // One entry per line at most: after a line that spans several blocks the
    // index lags behind and the following lines catch it up.
    if (file->block > static_cast<std::uint32_t>(file->indexUsed) && file->indexUsed < file->indexCapacity) {
      file->index[file->indexUsed++] = {file->lineCount + 1, file->Position()};
    }
  }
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
