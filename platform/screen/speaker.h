// The PC speaker, as a terminal can give it: the bell.
//
// The speaker is switched on with a frequency and off again; a tone that is
// held through a millisecond wait rings the terminal bell once, when the wait
// begins. So a beep of one or two tones rings once, and a sweep of tones
// switched without waiting (the chirp) stays silent. MORV_SOUND=off in the
// environment, read at start-up, silences every bell.
#pragma once

#include <cstdint>

namespace morv {

inline constexpr std::int32_t kSpeakerTimerHz = 1193181;  // 1234DDh

struct SpeakerState {
  bool on = false;
  std::uint16_t divisor = 0;  // timer channel 2 divisor of the tone
  bool rung = false;          // this tone has rung its bell
  bool silenced = false;
};

// Reads MORV_SOUND; the speaker is off.
void StartSpeaker();

// Sets the tone (timer divisor kSpeakerTimerHz / hz) and switches the
// speaker on. hz below 1 is ignored.
void SpeakerOn(int hz);
void SpeakerOff();

// Called when a millisecond wait begins: true once per tone while the
// speaker is on and not silenced - the caller rings the bell.
bool SpeakerTakesBell();

// True when bells may ring at all (for the BEL character of text output).
bool SpeakerAudible();

const SpeakerState& Speaker();

}  // namespace morv
