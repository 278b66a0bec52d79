#pragma once

#include <cstddef>

namespace sei {

// A field path for reports: a name, then "[index]" parts.
class FieldPath {
 public:
  static constexpr std::size_t kCapacity = 256;

  explicit FieldPath(const char* name) { set(name); }
  void set(const char* name);
  // Cut when the path would not fit.
  void appendIndex(int index);
  const char* text() const { return text_; }

 private:
  char text_[kCapacity] = {};
};

// Copies at most size - 1 characters and always terminates; true when a text
// was copied (a null or empty source, or size 0, copies nothing).
bool copyText(char* destination, const char* source, std::size_t size);
// Two texts equal byte for byte; null equals only null.
bool textEquals(const char* a, const char* b);

}  // namespace sei
