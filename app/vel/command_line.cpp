#include "app/vel/command_line.h"

#include <cstring>

#include "core/cstl/strings.h"
#include "core/mem/allocation.h"

namespace vel {

COMMAND_LINE::COMMAND_LINE(char separator, char quote) : separator_(separator), quote_(quote) {}

COMMAND_LINE::COMMAND_LINE(const char* text, char separator, char quote) : separator_(separator), quote_(quote) {
  Parse(text, separator, quote);
}

COMMAND_LINE::COMMAND_LINE(int count, const char* const* args, int first, char separator, char quote)
    : separator_(separator), quote_(quote) {
  if (!args || first < 0) return;
  std::size_t bytes = 0;
  std::size_t tokens = 0;
  for (int i = first; i < count; ++i) {
    if (!args[i]) continue;
    bytes += std::strlen(args[i]) + 1;
    ++tokens;
  }
  if (!build(bytes, tokens)) return;
  char* p = text_;
  for (int i = first; i < count; ++i) {
    if (!args[i]) continue;
    std::size_t n = std::strlen(args[i]) + 1;
    std::memcpy(p, args[i], n);
    tokens_[count_++] = p;
    p += n;
  }
  makeUnquoted();
}

COMMAND_LINE::~COMMAND_LINE() { Clear(); }

void COMMAND_LINE::Clear() {
  if (block_) mem::systemDefaultPool()->free(block_, mem::ownCodeAddress(), mem::kKindArray);
  block_ = nullptr;
  tokens_ = unquoted_ = nullptr;
  text_ = unquotedText_ = nullptr;
  count_ = 0;
  hasText_ = false;
}

bool COMMAND_LINE::isSeparator(char c) const {
  if (separator_ != ' ') return c == separator_;
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Room for maxTokens tokens over a text of textBytes bytes with its
// terminator; the unquoted texts are never longer than the text.
bool COMMAND_LINE::build(std::size_t textBytes, std::size_t maxTokens) {
  Clear();
  std::size_t tables = 2 * maxTokens * sizeof(const char*);
  if (maxTokens > mem::kMaxRequest / (2 * sizeof(const char*)) || textBytes > (mem::kMaxRequest - tables) / 2)
    return false;
  std::size_t bytes = tables + 2 * textBytes;
  if (bytes == 0) bytes = 1;
  block_ = mem::allocateArray(bytes, mem::kPool, mem::ownCodeAddress(), mem::getSystemDefaultPool(), 16);
  if (!block_) return false;
  tokens_ = static_cast<const char**>(block_);
  unquoted_ = tokens_ + maxTokens;
  text_ = reinterpret_cast<char*>(unquoted_ + maxTokens);
  unquotedText_ = text_ + textBytes;
  hasText_ = true;
  return true;
}

bool COMMAND_LINE::Parse(const char* text, char separator, char quote) {
  Clear();
  separator_ = separator;
  quote_ = quote;
  if (!text) return true;
  std::size_t length = std::strlen(text);
  std::size_t separators = 0;
  for (std::size_t i = 0; i < length; ++i)
    if (isSeparator(text[i])) ++separators;
  if (!build(length + 1, separators + 1)) return false;
  std::memcpy(text_, text, length + 1);

  // Only a quote that starts a token opens a quoted stretch; the quotes stay
  // in the token, which goes on after the closing quote up to a separator.
  bool newToken = true;
  bool inQuote = false;
  for (char* p = text_; *p; ++p) {
    if (*p == quote_) {
      inQuote = false;
    } else if (!inQuote && isSeparator(*p)) {
      *p = '\0';
      newToken = true;
      continue;
    }
    if (newToken) {
      tokens_[count_++] = p;
      newToken = false;
      inQuote = *p == quote_;
    }
  }
  makeUnquoted();
  return true;
}

void COMMAND_LINE::makeUnquoted() {
  char* out = unquotedText_;
  for (int i = 0; i < count_; ++i) {
    const char* t = tokens_[i];
    std::size_t n = std::strlen(t);
    unquoted_[i] = nullptr;
    if (n < 2 || t[0] != quote_ || t[n - 1] != quote_) continue;
    std::memcpy(out, t + 1, n - 2);
    out[n - 2] = '\0';
    unquoted_[i] = out;
    out += n - 1;
  }
}

const char* COMMAND_LINE::GetArg(int index, bool preferUnquoted) const {
  if (index < 0 || index >= count_) return nullptr;
  if (preferUnquoted && unquoted_[index]) return unquoted_[index];
  return tokens_[index];
}

int COMMAND_LINE::FindArg(const char* name) const {
  if (!name || !*name) return -1;
  for (int i = 0; i < count_; ++i)
    if (cstl::compareNoCase(tokens_[i], name) == 0) return i;
  return -1;
}

const char* COMMAND_LINE::FindNextArg(const char* name, int* index, bool* atEnd) const {
  if (atEnd) *atEnd = false;
  int i = FindArg(name);
  if (i < 0) return nullptr;
  if (i == count_ - 1) {
    if (atEnd) *atEnd = true;
    return nullptr;
  }
  if (index) *index = i + 1;
  return GetArg(i + 1, true);
}

}  // namespace vel
