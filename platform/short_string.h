// Length-counted strings of code page 437 bytes with a fixed capacity.
//
// Every value the program keeps in a string field has a capacity: 255 for
// general texts, 79 for paths and file names, smaller ones for the fields of
// volume headers. Assigning or appending a longer value never fails: the
// value is cut to the capacity, as the program has always done. Characters
// are bytes; compare them through `Byte` when their code matters (>= 80h).
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace morv {

template <std::size_t Cap>
class ShortString {
  static_assert(Cap >= 1 && Cap <= 255, "capacity is one length byte");

 public:
  static constexpr std::size_t capacity = Cap;
  static constexpr std::size_t npos = std::string_view::npos;

  constexpr ShortString() = default;
  constexpr ShortString(std::string_view s) { assign(s); }  // NOLINT: implicit by design
  constexpr ShortString(const char* s) { assign(std::string_view(s)); }  // NOLINT
  ShortString(const std::string& s) { assign(std::string_view(s)); }  // NOLINT
  template <std::size_t M>
  constexpr ShortString(const ShortString<M>& o) { assign(o.view()); }  // NOLINT

  constexpr ShortString& assign(std::string_view s) {
    len_ = static_cast<std::uint8_t>(std::min(s.size(), Cap));
    std::copy_n(s.data(), len_, data_.data());
    return *this;
  }
  constexpr ShortString& operator=(std::string_view s) { return assign(s); }
  constexpr ShortString& operator=(const char* s) { return assign(std::string_view(s)); }
  ShortString& operator=(const std::string& s) { return assign(std::string_view(s)); }
  template <std::size_t M>
  constexpr ShortString& operator=(const ShortString<M>& o) { return assign(o.view()); }

  constexpr std::size_t size() const { return len_; }
  constexpr bool empty() const { return len_ == 0; }

  constexpr char operator[](std::size_t i) const { return data_[i]; }
  constexpr char& operator[](std::size_t i) { return data_[i]; }
  // The character code at index i, 0..255.
  constexpr std::uint8_t Byte(std::size_t i) const { return static_cast<std::uint8_t>(data_[i]); }
  constexpr char front() const { return data_[0]; }
  constexpr char back() const { return data_[len_ - 1]; }

  constexpr const char* data() const { return data_.data(); }
  constexpr char* data() { return data_.data(); }
  constexpr const char* begin() const { return data_.data(); }
  constexpr const char* end() const { return data_.data() + len_; }
  constexpr char* begin() { return data_.data(); }
  constexpr char* end() { return data_.data() + len_; }

  constexpr std::string_view view() const { return {data_.data(), len_}; }
  constexpr operator std::string_view() const { return view(); }  // NOLINT
  std::string str() const { return std::string(view()); }

  constexpr void clear() { len_ = 0; }
  // Sets the length; new characters are `fill`. Longer than the capacity is cut.
  constexpr void resize(std::size_t n, char fill = ' ') {
    n = std::min(n, Cap);
    for (std::size_t i = len_; i < n; ++i) data_[i] = fill;
    len_ = static_cast<std::uint8_t>(n);
  }
  constexpr void push_back(char c) {
    if (len_ < Cap) data_[len_++] = c;
  }
  constexpr void pop_back() {
    if (len_ > 0) --len_;
  }
  constexpr ShortString& append(std::string_view s) {
    const std::size_t n = std::min(s.size(), Cap - len_);
    std::copy_n(s.data(), n, data_.data() + len_);
    len_ = static_cast<std::uint8_t>(len_ + n);
    return *this;
  }
  constexpr ShortString& operator+=(std::string_view s) { return append(s); }
  constexpr ShortString& operator+=(char c) {
    push_back(c);
    return *this;
  }

  // Inserts s before index pos (pos past the end appends); the tail that no
  // longer fits is cut.
  constexpr ShortString& insert(std::size_t pos, std::string_view s) {
    pos = std::min<std::size_t>(pos, len_);
    std::string tmp(view().substr(0, pos));
    tmp.append(s);
    tmp.append(view().substr(pos));
    return assign(tmp);
  }
  // Removes up to n characters from index pos; nothing when pos is past the end.
  constexpr ShortString& erase(std::size_t pos, std::size_t n = npos) {
    if (pos >= len_) return *this;
    n = std::min<std::size_t>(n, len_ - pos);
    std::copy(data_.data() + pos + n, data_.data() + len_, data_.data() + pos);
    len_ = static_cast<std::uint8_t>(len_ - n);
    return *this;
  }

  constexpr ShortString substr(std::size_t pos, std::size_t n = npos) const {
    if (pos >= len_) return {};
    return ShortString(view().substr(pos, n));
  }
  constexpr std::size_t find(char c, std::size_t from = 0) const { return view().find(c, from); }
  constexpr std::size_t find(std::string_view s, std::size_t from = 0) const { return view().find(s, from); }
  constexpr std::size_t rfind(char c, std::size_t from = npos) const { return view().rfind(c, from); }
  constexpr bool contains(char c) const { return find(c) != npos; }
  constexpr bool contains(std::string_view s) const { return find(s) != npos; }
  constexpr bool starts_with(std::string_view s) const { return view().starts_with(s); }
  constexpr bool ends_with(std::string_view s) const { return view().ends_with(s); }
  constexpr bool ends_with(char c) const { return len_ > 0 && data_[len_ - 1] == c; }

  // Byte-wise comparison by character code, a proper prefix first.
  friend constexpr bool operator==(const ShortString& a, const ShortString& b) { return a.view() == b.view(); }
  friend constexpr bool operator==(const ShortString& a, std::string_view b) { return a.view() == b; }
  friend constexpr bool operator==(const ShortString& a, const char* b) { return a.view() == std::string_view(b); }
  friend bool operator==(const ShortString& a, const std::string& b) { return a.view() == std::string_view(b); }
  friend constexpr std::strong_ordering operator<=>(const ShortString& a, const ShortString& b) {
    return CompareBytes(a.view(), b.view());
  }

 private:
  static constexpr std::strong_ordering CompareBytes(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
      const auto x = static_cast<std::uint8_t>(a[i]);
      const auto y = static_cast<std::uint8_t>(b[i]);
      if (x != y) return x <=> y;
    }
    return a.size() <=> b.size();
  }

  std::uint8_t len_ = 0;
  std::array<char, Cap> data_{};
};

template <std::size_t Cap>
ShortString<Cap> operator+(ShortString<Cap> a, std::string_view b) {
  a.append(b);
  return a;
}
template <std::size_t Cap>
ShortString<Cap> operator+(ShortString<Cap> a, char c) {
  a.push_back(c);
  return a;
}
template <std::size_t Cap>
ShortString<Cap> operator+(std::string_view a, const ShortString<Cap>& b) {
  ShortString<Cap> r(a);
  r.append(b.view());
  return r;
}

// The general text of the program and its paths and file names.
using Str255 = ShortString<255>;
using PathStr = ShortString<79>;

}  // namespace morv
