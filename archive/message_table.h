// The texts of the volume operations' MessageCodes and the fatal texts of
// the volume-error report.
#pragma once

#include "archive/message_code.h"
#include "platform/short_string.h"

namespace morv {

// The text of code modulo 10,000; any code not in the table gives
// "Unknown error code " and the full code with at least four digits.
Str255 MessageText(MessageCode code);

// What the volume-error report shows for a code: empty for 0 (modulo
// 10,000: the report does nothing), "ERROR : out of memory" for 8,
// "ERROR : BAD MORV file format" for 9964 and 9965, otherwise
// "ERROR : MORV file. " followed by the message text.
Str255 VolumeErrorText(MessageCode code);

}  // namespace morv
