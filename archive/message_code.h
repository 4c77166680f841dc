// The last-error code of the volume operations and the values they use.
//
// Codes below 10,000 are DOS error codes, run-time I/O codes or codes of the
// volume operations; 10,000 + c carries the same text as c (the message
// table looks every code up modulo 10,000).
//
// Every code has one name. The DOS codes the volume operations pass on or
// raise themselves keep their DOS names from platform/dos_errors.h:
// dos::kFileNotFound (2), dos::kAccessDenied (5), dos::kNotEnoughMemory (8,
// also when the volume operations run short of memory) and
// dos::kDiskWriteError (101, "Disk is full"). The names below are the codes
// only the volume operations give.
#pragma once

#include <cstdint>

#include "platform/dos_errors.h"

namespace morv {

using MessageCode = std::uint16_t;

constexpr MessageCode kMsgOk = 0;
constexpr MessageCode kMsgCancelled = 9902;     // "Cancel requested": a break stopped the change
constexpr MessageCode kMsgReadPastEnd = 100;      // "Attempt to read beyond end of file"
constexpr MessageCode kMsgFileNotOpen = 103;      // "File not open"
constexpr MessageCode kMsgNoEntries = 19906;      // "No files in MORV file"
constexpr MessageCode kMsgUnknownMethod = 19960;  // "Unknown compression method"
constexpr MessageCode kMsgBadCrc = 19962;         // "Bad CRC, file is probably corrupted"
constexpr MessageCode kMsgCannotCreate = 9963;    // "Unable to create output file"
constexpr MessageCode kMsgBadFormat = 9964;       // "Bad archive file format"
constexpr MessageCode kMsgNotAVolume = 9965;      // "Not an LZH file"
constexpr MessageCode kMsgVolumeFull = 9921;      // "Too many entries for one MORV file"

// The most entries one volume holds: what its trailer can count.
constexpr std::uint32_t kMostEntries = 65535;

}  // namespace morv
