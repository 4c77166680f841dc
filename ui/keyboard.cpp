#include "ui/keyboard.h"

#include "platform/screen/screen_kit.h"

namespace morv {
namespace {

struct KeyReaderRec {
  GetKeyProc getKey = GetKey;
  KeyWaitingProc keyWaiting = KeyWaiting;
};

KeyReaderRec gReader;

}  // namespace

std::uint8_t KeyCodeOf(std::uint16_t word) {
  const auto ch = static_cast<std::uint8_t>(word & 0xFF);
  if (ch != 0) return ch;
  return static_cast<std::uint8_t>(((word >> 8) + 128) & 0xFF);
}

std::uint8_t GetKey() { return KeyCodeOf(GetKeyWord()); }

std::uint16_t GetKeyWord() {
  std::uint16_t word = 0;
  while (!ReadKeyIfAny(word)) Idle();
  return word;
}

bool KeyWaiting() { return KeyPressed(); }

bool ReadKeyIfAny(std::uint16_t& word) { return TakeKeyWord(word); }

std::uint8_t PeekKey() {
  std::uint16_t word = 0;
  return PeekKeyWord(word) ? KeyCodeOf(word) : 0;
}

bool KeyIs(std::uint8_t code) {
  std::uint16_t word = 0;
  if (!PeekKeyWord(word) || KeyCodeOf(word) != code) return false;
  TakeKeyWord(word);
  return true;
}

void FlushKeyboard() { FlushKeyBuffer(); }

void SetGetKey(GetKeyProc proc) { gReader.getKey = proc ? proc : GetKey; }
GetKeyProc CurrentGetKey() { return gReader.getKey; }
void SetKeyWaiting(KeyWaitingProc proc) { gReader.keyWaiting = proc ? proc : KeyWaiting; }
KeyWaitingProc CurrentKeyWaiting() { return gReader.keyWaiting; }
std::uint8_t InstalledGetKey() { return gReader.getKey(); }
bool InstalledKeyWaiting() { return gReader.keyWaiting(); }

void InitKeyboard() {
  gReader = KeyReaderRec{};
  FlushKeyboard();
}

}  // namespace morv
