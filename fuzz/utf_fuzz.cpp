// Arbitrary bytes through the strict UTF-8 to UTF-16 conversion and back:
// what was consumed must come back byte for byte, the routines must never
// write past the targets, and the bounded text conversions must terminate.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/utf/utf.h"
#include "core/vel/utf_strings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The target is sometimes too small, so that a full target is met too.
  std::size_t room = size ? (data[0] % 4 == 0 ? size / 2 : size) : 0;
  std::vector<char16_t> wide(room);
  const std::uint8_t* p = data;
  char16_t* t = wide.data();
  utf::utf8ToUtf16(&p, data + size, &t, wide.data() + room, utf::kStrict);
  if (p < data || p > data + size || t < wide.data() || t > wide.data() + room) std::abort();
  std::size_t consumed = static_cast<std::size_t>(p - data);

  std::vector<std::uint8_t> back(consumed);
  const char16_t* q = wide.data();
  std::uint8_t* b = back.data();
  if (utf::utf16ToUtf8(&q, t, &b, back.data() + consumed, utf::kStrict) != utf::kConversionOk) std::abort();
  if (q != t || b != back.data() + consumed) std::abort();
  if (consumed && std::memcmp(back.data(), data, consumed) != 0) std::abort();

  std::vector<char> text(data, data + size);
  text.push_back('\0');
  std::vector<char16_t> bounded(room + 1);
  vel::convertUtf8ToUtf16(text.data(), bounded.data(), bounded.size());
  if (std::char_traits<char16_t>::find(bounded.data(), bounded.size(), u'\0') == nullptr) std::abort();
  std::vector<char> narrow(room + 1);
  vel::convertUtf16ToUtf8(bounded.data(), narrow.data(), narrow.size());
  if (std::memchr(narrow.data(), 0, narrow.size()) == nullptr) std::abort();
  return 0;
}
