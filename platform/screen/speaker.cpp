/*
 * Keeps the one speaker state that decides whether a wait rings the terminal bell; the bell itself
 * is left to the caller.
 */
#include "platform/screen/speaker.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace morv {
namespace {

SpeakerState gSpeaker;

}  // namespace

void StartSpeaker() {
  gSpeaker = SpeakerState{};
  const char* sound = std::getenv("MORV_SOUND");
  gSpeaker.silenced = sound != nullptr && strcasecmp(sound, "off") == 0;
}

void SpeakerOn(int hz) {
  if (hz < 1) return;
  const std::int32_t divisor = kSpeakerTimerHz / hz;
  // Low tones are capped to fit 16 bits: 18 Hz gives 66287, stored as 65535; 440 Hz gives 2711.
  gSpeaker.divisor = static_cast<std::uint16_t>(divisor > 0xFFFF ? 0xFFFF : divisor);
  // Changing the tone while the speaker is on keeps rung, so tones without a SpeakerOff between
  // them share one bell.
  if (!gSpeaker.on) {
    gSpeaker.on = true;
    gSpeaker.rung = false;
  }
}

void SpeakerOff() { gSpeaker.on = false; }

bool SpeakerTakesBell() {
  if (!gSpeaker.on || gSpeaker.rung) return false;
  gSpeaker.rung = true;
  return !gSpeaker.silenced;
}

bool SpeakerAudible() { return !gSpeaker.silenced; }

const SpeakerState& Speaker() { return gSpeaker; }

}  // namespace morv
