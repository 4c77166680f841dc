#include "archive/extracted_file.h"

#include "archive/rebuild_names.h"
#include "platform/dos_files.h"
#include "platform/file_handle.h"
#include "text/file_names.h"

namespace morv {

namespace {

constexpr std::string_view kExtractSuffix = ".)x(";

}  // namespace

void RemoveExtractLeftovers(std::string_view directory) {
  EraseLeftovers(directory, kExtractSuffix, Leftovers::kHiddenOnly);
}

ExtractedFile WriteExtractedFile(std::string_view directory, std::string_view bare, bool replace,
                                 std::uint16_t fileTime, std::uint16_t fileDate, const ContentSource& content,
                                 const ExtractStop& stop, dos::DirectoryFlush flush) {
  ExtractedFile result;
  const PathStr target = AddBackslash(directory) + std::string(bare);
  const PathStr temp = HiddenNameOf(target, kExtractSuffix);
  dos::File h;
  // The hidden name is made new: what stands there (a killed run's file, or
  // a link put there) is removed first and never written through.
  dos::Erase(temp);
  if (const std::uint16_t rc = h.CreateNew(temp, dos::NewFileModes::kAsUmaskAllows)) {
    result.code = rc;
    result.targetFault = true;
    return result;
  }
  std::uint16_t writeError = 0;
  const MessageCode decoded = content([&](const std::uint8_t* block, std::uint32_t count) {
    std::uint32_t written = 0;
    if (writeError == 0 && stop && stop()) writeError = kMsgCancelled;
    if (writeError != 0) return;
    writeError = dos::Write(h.get(), block, count, written);
    if (writeError == 0 && written < count) writeError = dos::kDiskWriteError;
    result.size += count;
  });
  MessageCode code = writeError != 0 ? writeError : decoded;
  result.targetFault = writeError != 0;
  if (code == kMsgOk) dos::SetFileTime(h.get(), fileTime, fileDate);
  if (const std::uint16_t closed = h.Close(); code == kMsgOk) {
    code = closed;
    result.targetFault = closed != 0;
  }
  if (code == kMsgOk) {
    code = replace ? dos::Replace(temp, target, flush) : dos::Rename(temp, target, flush);
    result.targetFault = code != kMsgOk;
    // A file that took the name meanwhile stays.
    if (code == dos::kAccessDenied && !replace && FileExists(target)) code = dos::kFileExists;
  }
  if (code != kMsgOk) dos::Erase(temp);
  result.code = code;
  return result;
}

}  // namespace morv
