/*
 * Turns setting text into numbers, booleans and flag bits. The three number readers share one
 * template over std::from_chars, which ignores the locale, and fall back to 0, while readFlags
 * reports failure through its result.
 */
#include "anim/reader/read_values.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace anim {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// std::from_chars accepts neither leading blanks nor a plus sign, so both are skipped here. Null
// becomes an empty text, which then reads as 0.
const char* numberStart(const char* text) {
  if (!text) return "";
  while (blank(*text)) ++text;
  if (*text == '+') ++text;
  return text;
}

template <typename T>
T readNumber(const char* text) {
  const char* s = numberStart(text);
  T value{};
  auto [end, error] = std::from_chars(s, s + std::strlen(s), value);
  // A number out of range gives 0, not the nearest limit, and so does "-1" for an unsigned type.
  // Text after the number is ignored: "12x" gives 12.
  return error == std::errc() ? value : T{};
}

// The bits of a word, or null. A setting's few words are compared where
// they lie; only a long table is searched through a copy of the word.
const unsigned int* flagOf(const std::map<std::string, unsigned int>& flags, std::string_view word) {
  if (flags.size() > 8) {
    auto it = flags.find(std::string(word));
    return it == flags.end() ? nullptr : &it->second;
  }
  for (const auto& [name, bits] : flags)
    if (name == word) return &bits;
  return nullptr;
}

}  // namespace

float readFloat(const char* text) { return readNumber<float>(text); }
std::int32_t readInt(const char* text) { return readNumber<std::int32_t>(text); }
std::uint32_t readUnsigned(const char* text) { return readNumber<std::uint32_t>(text); }

// strchr also finds the terminating zero, so the last test is what makes an empty text false.
bool readBool(const char* text) { return text && std::strchr("1tTyY", text[0]) && text[0]; }

bool readFlags(const char* text, const std::map<std::string, unsigned int>& flags, unsigned int& out) {
  unsigned int bits = 0;
  bool any = false;
  const char* s = text ? text : "";
  while (*s) {
    while (blank(*s)) ++s;
    if (!*s) break;
    const char* e = s;
    while (*e && !blank(*e)) ++e;
    const unsigned int* flag = flagOf(flags, std::string_view(s, static_cast<std::size_t>(e - s)));
    if (!flag) return false;
    bits |= *flag;
    any = true;
    s = e;
  }
  if (!any) return false;
  // Written only after every word was found, so a failure leaves the caller's value as it was.
  out = bits;
  return true;
}

}  // namespace anim
