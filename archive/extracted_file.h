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

// A directory that many entries are extracted into, one file after another:
// opened once, so that each file costs only the host calls of its own
// (made under its hidden name, written, dated, closed and named). The names
// reach the disk when the caller flushes (one Flush for many files), or with
// the host's own writeback.
class ExtractDirectory {
 public:
  // The directory (a DOS path); its code stands for every later Write when
  // it cannot be opened.
  MessageCode Open(std::string_view directory);
  // Something stands under the name, in any letter case: a file, a
  // directory, a FIFO or a device.
  bool Holds(std::string_view bare);
  // Writes the content as bare in the directory with the entry's DOS time
  // and date: an existing file of that name only when `replace`. On any
  // fault nothing is left but what stood there before.
  ExtractedFile Write(std::string_view bare, bool replace, std::uint16_t fileTime, std::uint16_t fileDate,
                      const ContentSource& content, const ExtractStop& stop = {});
  // The names written so far go to the disk.
  MessageCode Flush();

 private:
  dos::OpenDirectory dir_;
  MessageCode openCode_ = kMsgOk;
};

// One file written as ExtractDirectory::Write writes it, its name flushed to
// the disk before this returns.
ExtractedFile WriteExtractedFile(std::string_view directory, std::string_view bare, bool replace,
                                 std::uint16_t fileTime, std::uint16_t fileDate, const ContentSource& content,
                                 const ExtractStop& stop = {});

}  // namespace morv
