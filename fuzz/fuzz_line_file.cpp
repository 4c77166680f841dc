// Arbitrary bytes as a text file for the reader: Init with a small block,
// every line by GotoLine in a shuffled order against plain ReadLine reading,
// the count against ReadLine line by line, and whether the file is UTF-8
// against decoding it character by character.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/unicode_text.h"
#include "support/temp_drive.h"
#include "viewer/block_file.h"
#include "viewer/line_file.h"

namespace {

// The temporary drive C:, made at the first input and removed at exit.
const morv::testing::TempDrive& Drive() {
  static const morv::testing::TempDrive drive;
  return drive;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace morv;
  const std::string host = Drive().host("T.TXT").string();
  FILE* f = std::fopen(host.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0) std::fwrite(data, 1, size, f);
  std::fclose(f);

  auto file = InitLineFile("C:\\T.TXT", 256);
  if (!file) std::abort();  // only when memory runs out
  if (file->status != 0) {
    if (file->status != kBlockEndOfFile || file->lineCount != 0) std::abort();
    return 0;
  }
  std::vector<std::string> lines;
  std::uint8_t buffer[256];
  BlockFile plain;
  if (plain.Open(buffer, sizeof buffer, "C:\\T.TXT") != 0) std::abort();
  std::string line;
  while (plain.ReadLine(line) == 0) lines.push_back(line);
  plain.Close();
  if (static_cast<std::int64_t>(lines.size()) != file->lineCount) std::abort();

  // A shuffled order, fixed by the input.
  std::vector<std::int64_t> order(lines.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::int64_t>(i + 1);
  std::uint32_t seed = size;
  for (std::size_t i = order.size(); i > 1; --i) {
    seed = seed * 1103515245u + 12345u;
    std::swap(order[i - 1], order[(seed >> 8) % i]);
  }
  for (std::int64_t n : order) {
    if (file->GotoLine(n) != 0 || file->currentLine != n) std::abort();
    if (file->currentText != lines[static_cast<std::size_t>(n - 1)]) std::abort();
  }
  if (file->GotoLine(file->lineCount + 1) != kBlockPastEnd) std::abort();

  // UTF-8: no byte that begins no character, and a byte from 80h up.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  bool valid = true, high = false;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (b >= 0x80) {
      high = true;
      DecodeUtf8(text.substr(i), length);
      if (length == 1) valid = false;
    }
    i += length;
  }
  if (file->utf8 != (valid && high)) std::abort();
  file->Done();
  return 0;
}
