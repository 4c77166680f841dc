// Arbitrary bytes as a volume: open it, walk and load its headers in volume
// order and in a key order, extract every entry, read its trailer, and
// rebuild it by deleting some entries, as the one writer of its library. A
// rebuild that fails must leave the bytes exactly as they were and no other
// file beside them; one that succeeds must commit a whole volume.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "archive/entry_list.h"
#include "archive/entry_list_loading.h"
#include "archive/library_change.h"
#include "archive/volume_access.h"
#include "archive/volume_rebuild.h"
#include "platform/dos_files.h"
#include "platform/file_handle.h"
#include "support/temp_drive.h"

namespace {

using namespace morv;

constexpr const char* kVolume = "F:\\FUZZ.MRV";

const std::filesystem::path& Root() {
  static const morv::testing::TempDrive drive('F');
  return drive.host();
}

void WriteVolume(const std::uint8_t* data, std::size_t size) {
  dos::File h;
  if (h.Create(kVolume, 0) != dos::kOk) std::abort();
  std::uint32_t written = 0;
  if (dos::Write(h.get(), data, static_cast<std::uint32_t>(size), written) != dos::kOk || written != size ||
      h.Close() != dos::kOk)
    std::abort();
}

std::vector<std::uint8_t> ReadVolume() {
  std::vector<std::uint8_t> bytes;
  dos::File h;
  if (h.Open(kVolume, dos::kReadOnly) != dos::kOk) return bytes;
  std::uint8_t buf[65536];
  std::uint32_t got = 0;
  while (dos::Read(h.get(), buf, sizeof buf, got) == dos::kOk && got > 0) bytes.insert(bytes.end(), buf, buf + got);
  return bytes;
}

std::size_t FilesInRoot() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& f : std::filesystem::directory_iterator(Root())) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  Root();
  WriteVolume(data, size);

  std::uint64_t produced = 0;
  SetExtractSink([&](const std::uint8_t*, std::uint32_t n) { produced += n; });
  OpenVolume(kVolume);
  if (VolumeError() == kMsgOk) {
    EntryList list;
    InitEntryList(list);
    LoadEntryList(list, {});
    for (const EntryNode* n = list.first; n != nullptr; n = n->next) Extract(*n);
    SetVolumeError(kMsgOk);
    ReadTrailer();
    SetVolumeError(kMsgOk);
    FindEndOfEntries();
    EntryList ordered;
    InitEntryList(ordered);
    LoadEntryListOrdered(ordered, {}, size > 0 ? data[0] % 5 : 0);
    if (ordered.first != nullptr) RemoveEntryNode(ordered, ordered.first->next != nullptr ? ordered.first->next : ordered.first);

    LibraryChange change;
    if (change.Begin("F:\\") != kMsgOk) std::abort();
    OpenVolume(kVolume, VolumeAccess::kReadWrite);
    if (VolumeError() == kMsgOk) {
      NameList patterns;
      AddPattern(size > 1 && (data[1] & 1) ? "*.PAS" : "0?1*.*", patterns);
      DeleteEntries(patterns);
      if (VolumeError() != kMsgOk) {
        // A rebuild that fails stages nothing: the volume stays as it was.
        const std::vector<std::uint8_t> after = ReadVolume();
        if (after.size() != size || !std::equal(after.begin(), after.end(), data)) std::abort();
        if (FilesInRoot() != 1) std::abort();
      } else {
        // Committed, the volume is whole (or gone, with no entry left), and
        // nothing else stands beside it.
        if (CommitLibraryChange() != kMsgOk) std::abort();
        if (FilesInRoot() > 1) std::abort();
        if (FilesInRoot() == 1) {
          OpenVolume(kVolume);
          if (VolumeError() != kMsgOk) std::abort();
          FindEndOfEntries();
          if (VolumeError() != kMsgOk) std::abort();
        }
      }
    }
  }
  CloseVolume();
  ClearHooks();
  std::error_code ec;
  for (const auto& f : std::filesystem::directory_iterator(Root())) std::filesystem::remove(f.path(), ec);
  return 0;
}
