// A headless screen of 80 x 25 with an empty window stack and keyboard, for
// the tests of the user interface. Sound is on so that bells can be counted.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/screen/headless_backend.h"
#include "platform/screen/screen_kit.h"
#include "ui/keyboard.h"
#include "ui/screen_services.h"
#include "ui/window_stack.h"

namespace morv::testing {

class HeadlessScreenTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(HeadlessSetup{}); }
  void TearDown() override {
    SetCellAllocator(nullptr);
    setenv("MORV_SOUND", "off", 1);
  }

  void Start(const HeadlessSetup& setup) {
    setenv("MORV_SOUND", "on", 1);
    kit_ = StartHeadlessScreen(setup);
    InitWindows(0x07, false);
    InitKeyboard();
  }

  // The characters of `len` cells from row/col.
  static std::string Text(int row, int col, int len) {
    std::string s;
    for (int i = 0; i < len; ++i) s += static_cast<char>(ReadCell(row, col + i).ch);
    return s;
  }
  static std::string Row(int row) { return Text(row, 1, ScreenCols()); }
  static std::uint8_t Attr(int row, int col) { return ReadCell(row, col).attr; }

  // Every cell gets a character and attribute of its own, so that a wrong
  // restore shows.
  static void FillPattern() {
    for (int r = 1; r <= ScreenRows(); ++r) {
      for (int c = 1; c <= ScreenCols(); ++c) {
        const char ch = static_cast<char>('A' + (r * 7 + c) % 26);
        WriteString(r, c, static_cast<std::uint8_t>((r * 13 + c) % 0x7F + 1), std::string(1, ch));
      }
    }
  }

  static std::string Snapshot() {
    std::string s;
    for (int r = 1; r <= ScreenRows(); ++r) {
      for (int c = 1; c <= ScreenCols(); ++c) {
        s += static_cast<char>(ReadCell(r, c).ch);
        s += static_cast<char>(ReadCell(r, c).attr);
      }
    }
    return s;
  }

  // "" when two snapshots are equal, else where they first differ.
  static std::string Differences(const std::string& now, const std::string& then) {
    if (now == then) return "";
    std::size_t i = 0;
    while (i < now.size() && i < then.size() && now[i] == then[i]) ++i;
    const std::size_t cell = i / 2;
    return "first difference at row " + std::to_string(cell / 80 + 1) + ", column " + std::to_string(cell % 80 + 1) +
           (i % 2 ? " (attribute)" : " (character)");
  }

  HeadlessHandles kit_;
};

}  // namespace morv::testing
