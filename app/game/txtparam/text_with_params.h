#pragma once

#include <cstdint>

// A localised text with numbered markers: "%n%" (blanks and a sign allowed
// before the digits) stands for parameter n (1 to 16), "%%" for one '%'; a
// '%' that starts no marker is ordinary text.
namespace txtparam {

class TextWithParams {
 public:
  static constexpr int kParameterCount = 16;

  explicit TextWithParams(const char* key);
  ~TextWithParams();
  TextWithParams(const TextWithParams&) = delete;
  TextWithParams& operator=(const TextWithParams&) = delete;

  // The template becomes the key's localised text.
  void setTemplate(const char* key);
  // Parameter index (1 to kParameterCount; others are ignored) becomes a
  // copy of the text, or unset for null.
  void setParameter(int index, const char16_t* text);
  void setParameterFromKey(const char* key, int index);
  // The filled-in text, built once until something changes; null without a
  // template or when a marker names an unset parameter or one past 16.
  const char16_t* text();

 private:
  void dropFormatted();
  bool format();

  char16_t* template_ = nullptr;
  char16_t* formatted_ = nullptr;
  char16_t* parameters_[kParameterCount] = {};
};

}  // namespace txtparam
