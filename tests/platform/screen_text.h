// The characters of screen cells, for the tests of the screen kit.
#pragma once

#include <string>

#include "platform/screen/screen_kit.h"

namespace morv::testing {

inline std::string Text(int row, int col, int len) {
  std::string s;
  for (int i = 0; i < len; ++i) s += static_cast<char>(ReadCell(row, col + i).ch);
  return s;
}

}  // namespace morv::testing
