/*
 * Streams content into a hidden file and gives it the final name only when writing and closing
 * have both succeeded. Open must come first: it keeps its code, and Write and Flush return a
 * failed one without using the directory. WriteExtractedFile runs the same steps for a single file
 * and flushes only after a success.
 */
#include "archive/extracted_file.h"

#include <string>

#include "archive/rebuild_names.h"
#include "platform/file_handle.h"

namespace morv {
namespace {

constexpr std::string_view kExtractSuffix = ".)x(";

}  // namespace

void RemoveExtractLeftovers(std::string_view directory) {
  EraseLeftovers(directory, kExtractSuffix, Leftovers::kHiddenOnly);
}

MessageCode ExtractDirectory::Open(std::string_view directory) {
  openCode_ = dir_.Open(directory);
  return openCode_;
}

bool ExtractDirectory::Holds(std::string_view bare) { return dir_.KindOf(bare) != dos::HostKind::kMissing; }

ExtractedFile ExtractDirectory::Write(std::string_view bare, bool replace, std::uint16_t fileTime,
                                      std::uint16_t fileDate, const ContentSource& content,
                                      const ExtractStop& stop) {
  ExtractedFile result;
  const PathStr temp = HiddenNameOf(bare, kExtractSuffix);
  dos::File h;
  // The hidden name is made new: what stands there (a killed run's file, or
  // a link put there) is removed first and never written through.
  if (const std::uint16_t rc = openCode_ != kMsgOk ? openCode_
                               : h.CreateAnew(dir_, temp.view(), dos::NewFileModes::kAsUmaskAllows)) {
    result.code = rc;
    result.targetFault = true;
    return result;
  }
  // The sink returns nothing, so a failure cannot stop the content source. The first error is kept
  // here and later blocks are skipped while the source runs to its end.
  std::uint16_t writeError = 0;
  const MessageCode decoded = content([&](const std::uint8_t* block, std::uint32_t count) {
    std::uint32_t written = 0;
    if (writeError == 0 && stop && stop()) writeError = kMsgCancelled;
    if (writeError != 0) return;
    writeError = dos::Write(h.get(), block, count, written);
    if (writeError == 0 && written < count) writeError = dos::kDiskWriteError;
    result.size += count;
  });
  // A write error outranks the decoder's code: a full disk gives 101 even when decoding returned
  // 0.
  MessageCode code = writeError != 0 ? writeError : decoded;
  result.targetFault = writeError != 0;
  if (code == kMsgOk) dos::SetFileTime(h.get(), fileTime, fileDate);
  // The close runs after a failure too, but its code counts only when nothing failed earlier.
  if (const std::uint16_t closed = h.Close(); code == kMsgOk) {
    code = closed;
    result.targetFault = closed != 0;
  }
  if (code == kMsgOk) {
    code = dir_.Rename(temp.view(), bare, replace);
    result.targetFault = code != kMsgOk;
    // A file that took the name meanwhile stays.
    if (code == dos::kAccessDenied && !replace) {
      const dos::HostKind kind = dir_.KindOf(bare);
      if (kind == dos::HostKind::kFile || kind == dos::HostKind::kUnreadable) code = dos::kFileExists;
    }
  }
  if (code != kMsgOk) dir_.Erase(temp.view());
  result.code = code;
  return result;
}

MessageCode ExtractDirectory::Flush() { return openCode_ != kMsgOk ? openCode_ : dir_.Flush(); }

ExtractedFile WriteExtractedFile(std::string_view directory, std::string_view bare, bool replace,
                                 std::uint16_t fileTime, std::uint16_t fileDate, const ContentSource& content,
                                 const ExtractStop& stop) {
  ExtractDirectory dir;
  // The code can be ignored here because Write returns it.
  dir.Open(directory);
  const ExtractedFile result = dir.Write(bare, replace, fileTime, fileDate, content, stop);
  if (result.code == kMsgOk) dir.Flush();
  return result;
}

}  // namespace morv
