#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/ui.h"

namespace wcc {

// The filter text of the file dialogs: pairs of "description (pattern)" and
// pattern, each ended by NUL, the whole ended by a second NUL.
class FILE_FILTER {
 public:
  static constexpr std::int32_t kGrowth = 4096;
  static constexpr std::int32_t kEntryCapacity = 256;

  FILE_FILTER();
  // False for a null argument or an entry longer than 256 bytes.
  bool Add(const char* pattern, const char* description);

  const char* Text() const { return text_.data(); }
  std::int32_t Length() const { return length_; }
  std::int32_t Capacity() const { return static_cast<std::int32_t>(text_.size()); }

 private:
  std::vector<char> text_;
  std::int32_t length_ = 0;
};

// Each pair of a double-NUL filter text as the layer's filter.
std::vector<platform::ui::FileFilterPair> SplitFilter(const char* text);

// Walk the names of an open dialog's result: a full path alone, or a folder
// followed by names, each ended by NUL, the list by a second NUL. The cursor
// is null after the last name. Output holds 260 bytes.
bool FirstSelectedFile(char* output, const char* result, const char** cursor);
bool NextSelectedFile(char* output, const char* folder, const char** cursor);

}  // namespace wcc
