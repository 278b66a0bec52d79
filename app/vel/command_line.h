#pragma once

#include <cstddef>

namespace vel {

// One line of text split into tokens: the process command line and every
// console command. Tokens are separated by the separator (a blank means any
// white space); a token that starts with the quote character keeps
// separators up to the next quote and also has an unquoted copy.
class COMMAND_LINE {
 public:
  explicit COMMAND_LINE(char separator = ' ', char quote = '"');
  COMMAND_LINE(const char* text, char separator = ' ', char quote = '"');
  // Tokens are the non-null entries of args from index first on.
  COMMAND_LINE(int count, const char* const* args, int first, char separator = ' ', char quote = '"');
  COMMAND_LINE(const COMMAND_LINE&) = delete;
  COMMAND_LINE& operator=(const COMMAND_LINE&) = delete;
  ~COMMAND_LINE();

  // Replaces the content. A null text leaves the object empty; false when the
  // memory for the tokens cannot be had (the object is then empty too).
  bool Parse(const char* text, char separator = ' ', char quote = '"');
  void Clear();

  bool HasText() const { return hasText_; }
  int GetCount() const { return count_; }
  // Null outside 0 .. count - 1. With preferUnquoted, a quoted token's unquoted copy.
  const char* GetArg(int index, bool preferUnquoted = false) const;
  // Index of the first token equal to name without regard to ASCII letter
  // case; -1 for a null or empty name or when there is none.
  int FindArg(const char* name) const;
  // The token after name (unquoted when it can be) and its index; null when
  // name is absent, or when it is the last token (then atEnd is set).
  const char* FindNextArg(const char* name, int* index = nullptr, bool* atEnd = nullptr) const;

 private:
  bool isSeparator(char c) const;
  bool build(std::size_t textBytes, std::size_t maxTokens);
  void makeUnquoted();

  char separator_;
  char quote_;
  bool hasText_ = false;
  int count_ = 0;
  // One block: the token table, the unquoted table, the text, the unquoted texts.
  void* block_ = nullptr;
  const char** tokens_ = nullptr;
  const char** unquoted_ = nullptr;
  char* text_ = nullptr;
  char* unquotedText_ = nullptr;
};

}  // namespace vel
