/*
 * Holds one plain global code; setting it replaces the earlier one.
 */
#include "archive/volume_error.h"

namespace morv {
namespace {

MessageCode gLastError = kMsgOk;

}  // namespace

MessageCode VolumeError() { return gLastError; }
void SetVolumeError(MessageCode code) { gLastError = code; }

}  // namespace morv
