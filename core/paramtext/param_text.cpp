#include "core/paramtext/param_text.h"

#include <locale.h>
#include <stdlib.h>

#include <climits>

namespace paramtext {

namespace {

locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

// The text after the prefix "<tag>!", or null when it has another form.
const char* body(const char* text, char tag) {
  if (!text || text[0] != tag || text[1] != '!') return nullptr;
  return text + 2;
}

// Reads `count` floats, each after optional white space, as scanf's "%f %f"
// does; false when one is missing.
bool readFloats(const char* at, float* out, int count) {
  locale_t locale = cLocale();
  if (!at || !locale) return false;
  for (int i = 0; i < count; ++i) {
    char* end = nullptr;
    float value = strtof_l(at, &end, locale);
    if (end == at) return false;
    out[i] = value;
    at = end;
  }
  return true;
}

}  // namespace

std::int32_t readInt(const char* text) {
  const char* at = body(text, 'i');
  locale_t locale = cLocale();
  if (!at || !locale) return 0;
  char* end = nullptr;
  long long value = strtoll_l(at, &end, 0, locale);
  if (end == at) return 0;
  // Out of range saturates, so no value wraps round to the other sign.
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

float readFloat(const char* text) {
  float value = 0.0f;
  return readFloats(body(text, 'f'), &value, 1) ? value : 0.0f;
}

Vector2 readVector2(const char* text) {
  float v[2] = {};
  if (!readFloats(body(text, '2'), v, 2)) return {0.0f, 0.0f};
  return {v[0], v[1]};
}

Vector3* readVector3(const char* text, Vector3* vector) {
  if (!vector) return nullptr;
  readVector3(text, *vector);
  return vector;
}

Vector3& readVector3(const char* text, Vector3& vector) {
  float v[3] = {};
  if (!readFloats(body(text, '3'), v, 3)) v[0] = v[1] = v[2] = 0.0f;
  vector = {v[0], v[1], v[2]};
  return vector;
}

}  // namespace paramtext
