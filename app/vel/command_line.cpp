/*
 * Splits a command line into arguments and answers lookups by position or name. Parse cuts a
 * private copy of the text in place, while SetArgs packs ready-made arguments into one block
 * without splitting them. Both leave tokens_ pointing into text_, and an argument wholly in quotes
 * gets a second copy without them. Both begin by clearing, so pointers handed out earlier end with
 * the next fill or with the object.
 */
#include "app/vel/command_line.h"

#include <cstring>

#include "core/cstl/strings.h"
#include "core/mem/allocation.h"

namespace vel {

namespace {

// The extra byte holds the terminator, so n = 0 still gives a valid empty string.
char* allocText(std::size_t n) {
  auto* p = static_cast<char*>(mem::allocateArray(n + 1, mem::kPool, mem::ownCodeAddress(),
                                                  mem::getSystemDefaultPool(), 16));
  if (p) p[n] = '\0';
  return p;
}

char* copyText(const char* text, std::size_t n) {
  char* p = allocText(n);
  if (p) std::memcpy(p, text, n);
  return p;
}

void freeBlock(void* p) {
  if (p) mem::systemDefaultPool()->free(p, mem::ownCodeAddress(), mem::kKindArray);
}

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

COMMAND_LINE::COMMAND_LINE(char separator, char quote) : separator_(separator), quote_(quote) {}

COMMAND_LINE::COMMAND_LINE(const char* text, char separator, char quote) : separator_(separator), quote_(quote) {
  Parse(text, separator, quote);
}

COMMAND_LINE::COMMAND_LINE(int count, const char* const* args, int first, char separator, char quote)
    : separator_(separator), quote_(quote) {
  SetArgs(count, args, first);
}

// Runs twice over the arguments with the same null test, first to measure and then to copy, so the
// block fits exactly: "a b" and "c" need 4 + 2 = 6 bytes. The arguments must not point into this
// object, because Clear frees its text before they are read.
void COMMAND_LINE::SetArgs(int count, const char* const* args, int first) {
  Clear();
  std::size_t size = 0;
  std::int32_t n = 0;
  for (int i = first; i < count; ++i)
    if (args[i]) size += std::strlen(args[i]) + 1, ++n;
  if (!allocateTables(n)) return;
  text_ = allocText(size);
  if (!text_) {
    Clear();
    return;
  }
  hasText_ = true;
  char* p = text_;
  for (int i = first; i < count; ++i) {
    if (!args[i]) continue;
    std::size_t len = std::strlen(args[i]);
    std::memcpy(p, args[i], len + 1);
    tokens_[count_++] = p;
    p += len + 1;
  }
  makeUnquotedCopies();
}

COMMAND_LINE::~COMMAND_LINE() { Clear(); }

// A blank as separator stands for white space of every kind in isWhite; another separator matches
// only itself.
bool COMMAND_LINE::isSeparator(char c) const { return separator_ == ' ' ? isWhite(c) : c == separator_; }

bool COMMAND_LINE::allocateTables(std::int32_t capacity) {
  // At least one slot is requested, so an empty line still has tables.
  std::size_t bytes = mem::arrayBytes(static_cast<std::size_t>(capacity > 0 ? capacity : 1), sizeof(char*));
  auto pool = mem::getSystemDefaultPool();
  tokens_ = static_cast<char**>(mem::allocateArray(bytes, mem::kPool, mem::ownCodeAddress(), pool, 16));
  unquoted_ = static_cast<char**>(mem::allocateArray(bytes, mem::kPool, mem::ownCodeAddress(), pool, 16));
  if (!tokens_ || !unquoted_) {
    // Frees whichever table was obtained, and the text if Parse has already stored it.
    Clear();
    return false;
  }
  // GetArg and Clear read a null entry as no unquoted copy; tokens_ needs no such filling because
  // only its first count_ entries are read.
  std::memset(unquoted_, 0, bytes);
  return true;
}

void COMMAND_LINE::Clear() {
  // The copies go before the table that holds their addresses, and count_ is reset only after this
  // loop has used it. With everything null afterwards, a repeated Clear is harmless.
  if (unquoted_)
    for (std::int32_t i = 0; i < count_; ++i) freeBlock(unquoted_[i]);
  freeBlock(unquoted_);
  freeBlock(tokens_);
  freeBlock(text_);
  unquoted_ = tokens_ = nullptr;
  text_ = nullptr;
  count_ = 0;
  hasText_ = false;
}

void COMMAND_LINE::Parse(const char* text, char separator, char quote) {
  Clear();
  separator_ = separator;
  quote_ = quote;
  if (!text) return;
  std::size_t n = std::strlen(text);
  // Every separator can end a token, so one more than their number always fits,
  // whatever white space the line holds.
  std::int32_t capacity = 1;
  // An upper bound: two blanks between a and b give a capacity of 3 for 2 tokens.
  for (std::size_t i = 0; i < n; ++i)
    if (isSeparator(text[i])) ++capacity;
  text_ = copyText(text, n);
  if (!text_ || !allocateTables(capacity)) {
    Clear();
    return;
  }
  hasText_ = true;

  bool newToken = true;
  bool inQuote = false;
  for (char* p = text_; *p; ++p) {
    char c = *p;
    if (c == quote_) {
      // A quote ends a quoted stretch, and only one that starts a token opens it again below. So
      // -p "a b" gives the tokens -p and "a b", quotes included, while a quote in the middle of a
      // word does not protect a blank after it.
      inQuote = false;
    } else if (!inQuote && isSeparator(c)) {
      *p = '\0';
      // Stays set through a run of separators, so they produce no empty tokens.
      newToken = true;
      continue;
    }
    if (newToken) {
      tokens_[count_++] = p;
      newToken = false;
      if (c == quote_) inQuote = true;
    }
  }
  makeUnquotedCopies();
}

void COMMAND_LINE::makeUnquotedCopies() {
  for (std::int32_t i = 0; i < count_; ++i) {
    const char* t = tokens_[i];
    std::size_t len = std::strlen(t);
    // The length test keeps a lone quote from counting as both ends; a pair with nothing between
    // gives an empty copy. If the copy cannot be allocated, the entry stays null and GetArg
    // returns the quoted token.
    if (len > 1 && t[0] == quote_ && t[len - 1] == quote_) unquoted_[i] = copyText(t + 1, len - 2);
  }
}

const char* COMMAND_LINE::GetArg(std::int32_t index, bool preferUnquoted) const {
  if (index < 0 || index >= count_) return nullptr;
  if (preferUnquoted && unquoted_[index]) return unquoted_[index];
  return tokens_[index];
}

// Compares with the tokens as written, so a quoted argument is found only if name has the quotes
// too.
std::int32_t COMMAND_LINE::FindArg(const char* name) const {
  if (!name || !*name) return -1;
  for (std::int32_t i = 0; i < count_; ++i) {
    int d = exactMatch_ ? cstl::strCompare(name, tokens_[i]) : cstl::compareNoCase(name, tokens_[i]);
    if (d == 0) return i;
  }
  return -1;
}

// Tells two failures apart: an unknown name leaves atEnd false, a name with nothing after it sets
// it. For -map "old town" a search for -map returns old town without quotes and sets index to 1.
const char* COMMAND_LINE::FindNextArg(const char* name, std::int32_t* index, bool* atEnd) const {
  if (atEnd) *atEnd = false;
  std::int32_t i = FindArg(name);
  if (i < 0) return nullptr;
  if (i == count_ - 1) {
    if (atEnd) *atEnd = true;
    return nullptr;
  }
  if (index) *index = i + 1;
  return GetArg(i + 1, true);
}

char** COMMAND_LINE::ToArgv(std::int32_t* count) const {
  // An empty line still yields one entry, an empty string, although the reported count is 0.
  std::int32_t n = count_ > 0 ? count_ : 1;
  auto** argv = static_cast<char**>(mem::allocateArray(mem::arrayBytes(static_cast<std::size_t>(n), sizeof(char*)),
                                                       mem::kPool, mem::ownCodeAddress(),
                                                       mem::getSystemDefaultPool(), 16));
  if (!argv) return nullptr;
  for (std::int32_t i = 0; i < n; ++i) {
    const char* t = count_ > 0 ? tokens_[i] : "";
    argv[i] = copyText(t, std::strlen(t));
  }
  if (count) *count = count_;
  return argv;
}

void COMMAND_LINE::FreeArgv(char** argv, std::int32_t count) {
  if (!argv) return;
  // Matches the single entry ToArgv makes for an empty line, so count has to be the value ToArgv
  // reported.
  for (std::int32_t i = 0; i < (count > 0 ? count : 1); ++i) freeBlock(argv[i]);
  freeBlock(argv);
}

}  // namespace vel
