// The byte scans the text reader is made of, each a vector loop where the
// processor has one (AVX2, chosen when the program starts) and a plain loop
// elsewhere; both give the same answers.
//
// A line ends at LF, at CR, or at the pair CR LF, which ends one line. The
// byte that stands for a line end is its first one: every CR, and every LF
// that does not follow a CR. `afterCr` says whether the byte before `p` was
// a CR (the end of the previous piece of the file).
#pragma once

#include <cstddef>
#include <cstdint>

namespace morv {

inline constexpr std::uint8_t kCr = 0x0D;
inline constexpr std::uint8_t kLf = 0x0A;

// The line ends in [p, p + n). `high` is set when a byte of them is 80h or
// above (and left as it was otherwise).
std::size_t CountLineEnds(const std::uint8_t* p, std::size_t n, bool afterCr, bool& high);
// The offset of the first line end in [p, p + n), or n when there is none.
// `high` is set when a byte before it is 80h or above, and may be set for
// one of the few bytes after it too.
std::size_t FindLineEnd(const std::uint8_t* p, std::size_t n, bool afterCr, bool& high);
// The offset of the first CR or LF in [p, p + n), or n.
std::size_t FindCrOrLf(const std::uint8_t* p, std::size_t n);

// Whether bytes are UTF-8, fed piece after piece. Overlong forms, surrogates
// and code points beyond 10FFFFh are not UTF-8.
class Utf8Check {
 public:
  void Feed(const std::uint8_t* p, std::size_t n);
  // Valid so far, and not inside a character.
  bool Valid() const { return valid_ && need_ == 0; }
  bool Broken() const { return !valid_; }
  // A byte of 80h or above came.
  bool NonAscii() const { return nonAscii_; }

 private:
  bool valid_ = true;
  bool nonAscii_ = false;
  int need_ = 0;              // continuation bytes still to come
  std::uint8_t low_ = 0x80;   // the range the next continuation byte must lie in
  std::uint8_t high_ = 0xBF;
};

}  // namespace morv
