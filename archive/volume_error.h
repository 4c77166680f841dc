// The last error of the volume operations: one MessageCode for the program,
// 0 for success. Every operation of the volume unit, the rebuilds and the
// library change sets it; a caller tests it after each step and never
// clears a code it has not handled.
#pragma once

#include "archive/message_code.h"

namespace morv {

MessageCode VolumeError();
void SetVolumeError(MessageCode code);

}  // namespace morv
