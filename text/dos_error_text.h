// The description of an error code in the error report: DOS error codes
// 1-90, the run time's input/output codes 98-106 and 150-163, run-time errors
// 200-207, device, memory and serial codes 390, 399 and 1008, and the codes
// 9900-10465 of a record/index file layer, all in one numbering.
#pragma once

#include <cstdint>

#include "platform/short_string.h"

namespace morv {

// The text of `code`, exactly as stored (trailing spaces and spellings
// included); a code without a text gives "Unknown error #" with the code
// right-aligned in three places (never cut) and a space.
Str255 DosErrorText(std::uint16_t code);

}  // namespace morv
