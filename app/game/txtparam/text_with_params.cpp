/*
 * Fills numbered markers in a localised template and keeps the result until the template or a
 * parameter changes. The setters replace their own string and drop the built text; text() then
 * builds it again on demand through format(). That walks the template twice with nextMarker, first
 * to add up the length and then to write. The object owns its template, parameters and built text
 * and frees them itself.
 */
#include "app/game/txtparam/text_with_params.h"

#include <cstddef>
#include <cstdint>

#include "app/game/gprj/language_io.h"
#include "core/txtparam/wide_string.h"

namespace txtparam {

namespace {

constexpr char16_t kPercent[] = u"%";

struct Marker {
  std::size_t at;      // where the marker starts
  std::size_t length;  // 0: no more markers
  // 0 stands for a percent sign; other values may lie outside the parameter range and are judged
  // in format().
  std::int64_t index;
};

bool isBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// "%", blanks, an optional sign, digits, "%" from text[at]; its length, or 0.
// An integer that does not fit 32 bits is no marker.
std::size_t readMarker(const char16_t* text, std::size_t at, std::int64_t* index) {
  std::size_t i = at + 1;
  while (isBlank(text[i])) ++i;
  bool negative = text[i] == u'-';
  if (text[i] == u'-' || text[i] == u'+') ++i;
  if (!isDigit(text[i])) return 0;
  std::int64_t value = 0;
  for (; isDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - u'0');
    // Checking after each digit keeps the value far from overflowing 64 bits, however long the
    // digit run. The extra 1 admits -2147483648.
    if (value > std::int64_t{INT32_MAX} + (negative ? 1 : 0)) return 0;
  }
  if (text[i] != u'%') return 0;
  *index = negative ? -value : value;
  return i + 1 - at;
}

Marker nextMarker(const char16_t* text, std::size_t from) {
  for (std::size_t at = from; text[at]; ++at) {
    if (text[at] != u'%') continue;
    if (text[at + 1] == u'%') return {at, 2, 0};
    std::int64_t index = 0;
    // A '%' that starts no marker is passed by one character, so a later '%' can still open one:
    // "5%x%1%" has its marker at the second '%'.
    if (std::size_t length = readMarker(text, at, &index)) return {at, length, index};
  }
  return {0, 0, 0};
}

}  // namespace

TextWithParams::TextWithParams(const char* key) { setTemplate(key); }

TextWithParams::~TextWithParams() {
  wideFree(template_);
  wideFree(formatted_);
  for (char16_t*& parameter : parameters_) {
    wideFree(parameter);
    parameter = nullptr;
  }
}

void TextWithParams::dropFormatted() {
  wideFree(formatted_);
  formatted_ = nullptr;
}

void TextWithParams::setTemplate(const char* key) {
  wideFree(template_);
  template_ = gprj::createLocalizedWideString(key);
  dropFormatted();
}

void TextWithParams::setParameter(int index, const char16_t* text) {
  if (index < 1 || index > kParameterCount) return;
  wideFree(parameters_[index - 1]);
  parameters_[index - 1] = wideDuplicate(text);
  dropFormatted();
}

void TextWithParams::setParameterFromKey(const char* key, int index) {
  char16_t* text = gprj::createLocalizedWideString(key);
  // setParameter makes its own copy and ignores an index out of range, so the temporary text is
  // freed here in both cases.
  setParameter(index, text);
  wideFree(text);
}

const char16_t* TextWithParams::text() {
  // A failed build leaves the cached text null, so the next call tries again.
  if (!formatted_ && template_) format();
  return formatted_;
}

bool TextWithParams::format() {
  auto parameter = [this](std::int64_t index) -> const char16_t* {
    if (index == 0) return kPercent;
    return index >= 1 && index <= kParameterCount ? parameters_[index - 1] : nullptr;
  };
  std::size_t total = 0, from = 0;
  // For "Lap %1% of %2%" with "2" and "3" the markers start at 4 and 11: 4 + 1, then 4 + 1, makes
  // 10 characters with an empty tail.
  for (Marker m = nextMarker(template_, 0); m.length; m = nextMarker(template_, from)) {
    const char16_t* value = parameter(m.index);
    if (!value) return false;
    total += (m.at - from) + wideLength(value);
    from = m.at + m.length;
  }
  total += wideLength(template_ + from);
  char16_t* out = wideAllocate(total);
  if (!out) return false;
  std::size_t written = 0;
  from = 0;
  // This pass must find the same markers as the first, since the buffer was sized from them; no
  // value is null by now.
  for (Marker m = nextMarker(template_, 0); m.length; m = nextMarker(template_, from)) {
    for (std::size_t i = from; i < m.at; ++i) out[written++] = template_[i];
    for (const char16_t* v = parameter(m.index); *v; ++v) out[written++] = *v;
    from = m.at + m.length;
  }
  wideCopy(out + written, template_ + from);
  formatted_ = out;
  return true;
}

}  // namespace txtparam
