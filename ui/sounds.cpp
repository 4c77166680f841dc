/*
 * Plays fixed tones by starting the speaker, waiting and stopping it; SoundOn alone leaves a tone
 * sounding.
 */
#include "ui/sounds.h"

#include "platform/screen/screen_kit.h"

namespace morv {

void SoundOn(int hz) {
  // A tone already sounding goes on.
  if (hz <= 18) return;
  Sound(hz);
}

void SoundOff() { NoSound(); }

void WaitMs(int ms) { Delay(ms); }

void Tone(int hz, int ms) {
  SoundOn(hz);
  WaitMs(ms);
  SoundOff();
}

void Beep() { Tone(800, 75); }

void TwoToneBeep() {
  SoundOn(150);
  WaitMs(100);
  SoundOn(400);
  WaitMs(100);
  SoundOff();
}

void ErrorTone() { Tone(220, 200); }

void Chirp() {
  for (int hz = 1001; hz <= 1150; ++hz) SoundOn(hz);
  SoundOff();
}

}  // namespace morv
