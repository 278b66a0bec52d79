#pragma once

#include <cstdint>

namespace vel {

// One line split into tokens: the process command line and every console command.
// A blank separator means any white space. A token that starts with the quote
// character (the double quote unless given) keeps separators up to the closing
// quote; its unquoted copy drops the quotes. Names are found without regard to
// ASCII letter case unless exact matching is set.
class COMMAND_LINE {
 public:
  COMMAND_LINE(char separator = ' ', char quote = '"');
  COMMAND_LINE(const char* text, char separator = ' ', char quote = '"');
  // Tokens are the non-null entries of args from `first` on, as they are.
  COMMAND_LINE(int count, const char* const* args, int first, char separator = ' ', char quote = '"');
  ~COMMAND_LINE();
  COMMAND_LINE(const COMMAND_LINE&) = delete;
  COMMAND_LINE& operator=(const COMMAND_LINE&) = delete;

  void Parse(const char* text, char separator = ' ', char quote = '"');
  // Replaces the content with the non-null entries of args from `first` on, as they are.
  void SetArgs(int count, const char* const* args, int first);
  void Clear();
  void SetExactMatch(bool exact) { exactMatch_ = exact; }

  std::int32_t Count() const { return count_; }
  bool HasText() const { return hasText_; }
  const char* GetArg(std::int32_t index, bool preferUnquoted = false) const;
  std::int32_t FindArg(const char* name) const;
  const char* FindNextArg(const char* name, std::int32_t* index = nullptr, bool* atEnd = nullptr) const;
  // A new table of owned copies (one empty text when there are no tokens), freed with FreeArgv.
  char** ToArgv(std::int32_t* count) const;
  static void FreeArgv(char** argv, std::int32_t count);

 private:
  bool isSeparator(char c) const;
  bool allocateTables(std::int32_t capacity);
  void makeUnquotedCopies();

  bool hasText_ = false;
  char separator_;
  char quote_;
  std::int32_t count_ = 0;
  bool exactMatch_ = false;
  char* text_ = nullptr;
  char** tokens_ = nullptr;
  char** unquoted_ = nullptr;
};

}  // namespace vel
