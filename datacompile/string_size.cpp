/*
 * Counts a text's bytes for compiled data: "hall" gives 5, an empty text 1.
 */
#include "datacompile/string_size.h"

#include <cstring>

namespace datacompile {

std::uint32_t stringSize(const char* text) {
  if (!text) return 0;
  return static_cast<std::uint32_t>(std::strlen(text) + 1);
}

}  // namespace datacompile
