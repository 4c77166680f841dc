// The one place where the update run ends on an error: a text in a raised
// box in the middle of the screen, a key, exit code 1.
#pragma once

#include <string_view>

#include "archive/message_code.h"

namespace morv {

// Two tones, the text in colour slot 8 at HalfRows, HalfCols - length / 2
// (moved left as far as its box needs), a key, then the program ends with
// exit code 1: the exit steps run (the settings' first) and the terminal is
// given back. Does not return.
[[noreturn]] void FatalMessage(std::string_view text);

// Nothing for code 0 (modulo 10,000); otherwise the fatal message with the
// code's fatal text (VolumeErrorText).
void ReportVolumeError(MessageCode code);
// The same, naming the file the failing step worked on after the text (its
// bare name, in brackets): "ERROR : MORV file. Disk is full (ANSI.MRV)".
void ReportVolumeErrorAt(MessageCode code, std::string_view file);

}  // namespace morv
