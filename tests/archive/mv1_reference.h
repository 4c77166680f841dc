// A plain, slow transcription of the -mv1- coder, step by step as the method
// is published, used only to check the real coder: every byte it produces
// and every byte it restores must be the same. Symbol codes are sent bit by
// bit from the root down, whatever their length.
#pragma once

#include <cstdint>
#include <vector>

namespace morv::testing {

// `maxCodeLength`, when given, gets the longest symbol code sent.
std::vector<std::uint8_t> ReferenceMv1Compress(const std::vector<std::uint8_t>& content,
                                               int* maxCodeLength = nullptr);
// Produces `originalSize` bytes (or up to the end of the last match); bytes
// past the end of `packed` read as 0.
std::vector<std::uint8_t> ReferenceMv1Decompress(const std::vector<std::uint8_t>& packed,
                                                 long originalSize);

// One coded step: a literal (symbol < 256) or a match symbol with its position.
struct ReferenceToken {
  int symbol;
  int position = 0;
};

// Codes a given sequence of steps the way the compressor codes its choices;
// for checking how the coder parses a content, and for symbol statistics
// that no content reaches cheaply. `maxCodeLength` gets the longest symbol
// code sent.
std::vector<std::uint8_t> ReferenceEncodeTokens(const std::vector<ReferenceToken>& tokens,
                                                int* maxCodeLength = nullptr);

}  // namespace morv::testing
