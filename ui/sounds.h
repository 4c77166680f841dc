// The tones of the PC speaker. On a terminal each tone that sounds for a
// while (Beep, TwoToneBeep, the error tone) rings the bell once and the
// chirp, which never waits, is silent (platform/speaker.h).
#pragma once

namespace morv {

// Frequencies of 18 Hz or less are ignored.
void SoundOn(int hz);
void SoundOff();
void WaitMs(int ms);
void Tone(int hz, int ms);
// 800 Hz for 75 ms.
void Beep();
// 150 Hz then 400 Hz, 100 ms each: before messages and in the error report.
void TwoToneBeep();
// 220 Hz for 200 ms: a key the input field refuses.
void ErrorTone();
// 1001 to 1150 Hz without waiting: when the input dialog opens.
void Chirp();

}  // namespace morv
