// An entry's content written as a file of a directory, the one way every
// extraction writes one: the content goes to a hidden name bound to the
// target first (".NAME.)x(", rebuild_names.h), which then takes the name.
// So a file is never written through (a link of that name is replaced, not
// followed), never seen half written, and an existing file is replaced only
// when asked; a kill leaves the hidden file alone, which the next extraction
// into that directory removes (RemoveExtractLeftovers).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "archive/message_code.h"
#include "archive/volume_access.h"
#include "platform/dos_files.h"
#include "platform/short_string.h"

namespace morv {

// Removes what a killed extraction left in the directory: the hidden files
// its writes go to first.
void RemoveExtractLeftovers(std::string_view directory);

struct ExtractedFile {
  MessageCode code = kMsgOk;  // 0: the file stands under its name, whole
  // The fault is the target file's (it cannot be written, or one exists
  // and replace was not asked: dos::kFileExists), not the content's.
  bool targetFault = false;
  std::int64_t size = 0;  // bytes written
};

// Gives the content to the sink it is handed and returns the decoder's
// code (0 when it came out whole).
using ContentSource = std::function<MessageCode(const ExtractSink& sink)>;
// Asked before each block is written; true cancels (kMsgCancelled, and
// nothing is left).
using ExtractStop = std::function<bool()>;

// Writes the content as directory\bare with the entry's DOS time and date:
// an existing file of that name only when `replace`. On any fault nothing
// is left but what stood there before. With kFlushLater the new name
// reaches the disk with the caller's flush of the directory (one for many
// files).
ExtractedFile WriteExtractedFile(std::string_view directory, std::string_view bare, bool replace,
                                 std::uint16_t fileTime, std::uint16_t fileDate, const ContentSource& content,
                                 const ExtractStop& stop = {},
                                 dos::DirectoryFlush flush = dos::DirectoryFlush::kFlushNow);

}  // namespace morv
