#include "core/vel/utf_strings.h"

#include <cstdint>
#include <cstring>

#include "core/txtparam/wide_string.h"
#include "core/utf/utf.h"

namespace vel {

// The last place of the target is reserved for the terminator. A conversion
// that stops early ends the target right after what it wrote, so no
// unwritten bytes are left inside the text.
bool convertUtf16ToUtf8(const char16_t* source, char* target, std::size_t capacity) {
  if (!target || capacity == 0) return false;
  if (!source) {
    target[0] = '\0';
    return false;
  }
  const char16_t* p = source;
  auto* t = reinterpret_cast<std::uint8_t*>(target);
  utf::Result r = utf::utf16ToUtf8(&p, source + txtparam::wideLength(source) + 1, &t,
                                   reinterpret_cast<std::uint8_t*>(target) + capacity - 1, utf::kStrict);
  if (r == utf::kConversionOk) return true;
  *t = 0;
  return false;
}

bool convertUtf8ToUtf16(const char* source, char16_t* target, std::size_t capacity) {
  if (!target || capacity == 0) return false;
  if (!source) {
    target[0] = u'\0';
    return false;
  }
  const auto* p = reinterpret_cast<const std::uint8_t*>(source);
  char16_t* t = target;
  utf::Result r = utf::utf8ToUtf16(&p, p + std::strlen(source) + 1, &t, target + capacity - 1, utf::kStrict);
  if (r == utf::kConversionOk) return true;
  *t = u'\0';
  return false;
}

}  // namespace vel
