/*
 * Builds the double-NUL filter text for file dialogs, splits such text into the ui layer's pairs,
 * and walks a multiple selection's result. FirstSelectedFile sets the cursor that NextSelectedFile
 * advances.
 */
#include "setup/toolkit/file_filter.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/cstl/strings.h"
#include "core/vel/path.h"

namespace wcc {

FILE_FILTER::FILE_FILTER() : text_(kGrowth, '\0') {}

bool FILE_FILTER::Add(const char* pattern, const char* description) {
  if (!pattern || !description) return false;
  // The 5 counts the space, two brackets and two NULs: "Text" with "*.txt" takes 4 + 10 + 5 = 19
  // bytes.
  std::size_t entry = std::strlen(description) + 2 * std::strlen(pattern) + 5;
  // The entry and its terminator must fit the formatting buffer; a longer one
  // would be cut in the middle of a pattern.
  if (entry + 1 > static_cast<std::size_t>(kEntryCapacity)) return false;
  char buffer[kEntryCapacity];
  std::snprintf(buffer, sizeof buffer, "%s (%s)%c%s%c", description, pattern, '\0', pattern, '\0');
  std::size_t need = static_cast<std::size_t>(length_) + entry + 1;
  // One step of growth is enough, because an entry is far shorter than kGrowth.
  if (need > text_.size()) text_.resize(text_.size() + kGrowth, '\0');
  std::memcpy(text_.data() + length_, buffer, entry);
  text_[length_ + entry] = '\0';
  // The closing NUL is not counted, so the next entry overwrites it and the list stays unbroken.
  length_ += static_cast<std::int32_t>(entry);
  return true;
}

std::vector<platform::ui::FileFilterPair> SplitFilter(const char* text) {
  std::vector<platform::ui::FileFilterPair> out;
  if (!text) return out;
  while (*text) {
    std::string name = text;
    text += name.size() + 1;
    // A description with no pattern after it is dropped.
    if (!*text) break;
    std::string patterns = text;
    text += patterns.size() + 1;
    out.push_back(platform::ui::FileFilterPair{name, platform::ui::splitPatterns(patterns)});
  }
  return out;
}

bool FirstSelectedFile(char* output, const char* result, const char** cursor) {
  if (!output || !result || !cursor) return false;
  const char* second = result + std::strlen(result) + 1;
  // Text after the first NUL means that the first string is a folder.
  if (*second) {
    *cursor = second;
    return NextSelectedFile(output, result, cursor);
  }
  cstl::copyStringBounded(output, result, vel::path::kMaxPath);
  *cursor = nullptr;
  return true;
}

bool NextSelectedFile(char* output, const char* folder, const char** cursor) {
  if (!output || !folder || !cursor || !*cursor) return false;
  cstl::copyStringBounded(output, folder, vel::path::kMaxPath);
  bool joined = vel::path::append(output, *cursor);
  *cursor += std::strlen(*cursor) + 1;
  if (!**cursor) *cursor = nullptr;
  return joined;
}

}  // namespace wcc
