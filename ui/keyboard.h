// The keyboard of the user interface.
//
// GetKey gives one byte per key: an ordinary key its character (Enter 0Dh,
// Esc 1Bh, Ctrl-letters 01h-1Ah), an extended key its scan code + 128 (Up
// C8h, F1 BBh). The word forms give the BIOS key word: scan code high,
// character low. Keys come from the screen kit's key source (the terminal, or
// a script on the headless screen).
#pragma once

#include <cstdint>

namespace morv {

inline constexpr std::uint8_t kKeyBackspace = 0x08;
inline constexpr std::uint8_t kKeyTab = 0x09;
inline constexpr std::uint8_t kKeyEnter = 0x0D;
inline constexpr std::uint8_t kKeyEsc = 0x1B;
inline constexpr std::uint8_t kKeyF1 = 0xBB;
inline constexpr std::uint8_t kKeyHome = 0xC7;
inline constexpr std::uint8_t kKeyUp = 0xC8;
inline constexpr std::uint8_t kKeyPgUp = 0xC9;
inline constexpr std::uint8_t kKeyLeft = 0xCB;
inline constexpr std::uint8_t kKeyRight = 0xCD;
inline constexpr std::uint8_t kKeyEnd = 0xCF;
inline constexpr std::uint8_t kKeyDown = 0xD0;
inline constexpr std::uint8_t kKeyPgDn = 0xD1;
inline constexpr std::uint8_t kKeyIns = 0xD2;
inline constexpr std::uint8_t kKeyDel = 0xD3;
inline constexpr std::uint8_t kKeyCtrlLeft = 0xF3;
inline constexpr std::uint8_t kKeyCtrlRight = 0xF4;

// The GetKey code of a key word.
std::uint8_t KeyCodeOf(std::uint16_t word);

// Wait for a key, giving up the processor between looks.
std::uint8_t GetKey();
std::uint16_t GetKeyWord();
// Without waiting; the key stays waiting.
bool KeyWaiting();
// Takes the waiting key, if any, without waiting.
bool ReadKeyIfAny(std::uint16_t& word);
// True (and the key taken) when the first waiting key has this code; any
// other key stays waiting. Never waits.
bool KeyIs(std::uint8_t code);
void FlushKeyboard();

// While one lives, a notch of the mouse wheel comes as a key word
// (kKeyWordWheelUp or kKeyWordWheelDown of platform/screen/key_input.h);
// otherwise notches are dropped. For the key reads of the screens that
// scroll with the wheel, and no others: a wheel notch is no answer to "any
// key". Scopes nest.
class WheelKeys {
 public:
  WheelKeys();
  ~WheelKeys();
  WheelKeys(const WheelKeys&) = delete;
  WheelKeys& operator=(const WheelKeys&) = delete;

 private:
  bool was_;
};

// Start-up: the keyboard buffer emptied.
void InitKeyboard();

}  // namespace morv
