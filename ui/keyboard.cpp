/*
 * Turns the key words of the screen kit into one-byte codes and wraps its other key calls.
 */
#include "ui/keyboard.h"

#include "platform/screen/screen_kit.h"

namespace morv {

std::uint8_t KeyCodeOf(std::uint16_t word) {
  const auto ch = static_cast<std::uint8_t>(word & 0xFF);
  if (ch != 0) return ch;
  // Up, 4800h, becomes 48h + 80h = C8h.
  return static_cast<std::uint8_t>(((word >> 8) + 128) & 0xFF);
}

std::uint8_t GetKey() { return KeyCodeOf(GetKeyWord()); }

std::uint16_t GetKeyWord() { return ReadKeyWord(); }

bool KeyWaiting() { return KeyPressed(); }

bool ReadKeyIfAny(std::uint16_t& word) { return TakeKeyWord(word); }

bool KeyIs(std::uint8_t code) {
  std::uint16_t word = 0;
  // Looks before it takes, so a key with another code is left for the next read.
  if (!PeekKeyWord(word) || KeyCodeOf(word) != code) return false;
  TakeKeyWord(word);
  return true;
}

void FlushKeyboard() { FlushKeyBuffer(); }

WheelKeys::WheelKeys() : was_(WheelWanted()) { WantWheel(true); }

WheelKeys::~WheelKeys() { WantWheel(was_); }

void InitKeyboard() { FlushKeyboard(); }

}  // namespace morv
