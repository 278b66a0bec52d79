/*
 * Reads text line by line through a C-like preprocessor. ReadLine takes a physical line, hands it
 * to directive if it starts with '#' and otherwise runs it through ExpandLine before delivering
 * it. Open files form a stack in includes_, each entry with its own stack of conditionals;
 * PushInclude adds a file and leaveInclude goes back to the one that included it. An expansion can
 * call back into ReadLine when a macro call runs over to the next line, so the two share
 * readDepth_, expandDepth_ and lineReplaced_, and lineHide_ must stay in step with the line
 * buffer.
 */
#include "fs/text/file_text_reader_c.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cstl/strings.h"
#include "core/vel/path.h"
#include "core/vel/trim_spaces.h"
#include "fs/drives/system.h"
#include "fs/streams/file_stream.h"
#include "fs/text/c_locale.h"

namespace fs {

namespace {

// A macro call whose parentheses run over more lines than this is refused:
// each line read inside an expansion nests one level deeper.
constexpr int kMaxNestedReads = 8;

bool is(const char* a, const char* b) { return cstl::compareNoCase(a, b) == 0; }

}  // namespace

// One level of expansion: the line being built and a call's arguments, each
// character with the hide set it carries.
struct FILE_TEXT_READER_C::Scratch {
  char text[kLineCapacity];
  std::uint32_t hide[kLineCapacity];
  int length = 0;
  std::string arguments[TEXT_MACRO::kMaxArguments];
  std::vector<std::uint32_t> argumentHide[TEXT_MACRO::kMaxArguments];

  bool put(char c, std::uint32_t set) {
    // One place stays free for the closing zero that compileBody and expandPass write at
    // text[length].
    if (length >= kLineCapacity - 1) return false;
    text[length] = c;
    hide[length++] = set;
    return true;
  }
};

FILE_TEXT_READER_C::FILE_TEXT_READER_C(const char* name, FILE_STREAM* source, vel::OUTPUT* messages)
    : FILE_TEXT_READER(name, source, messages),
      includes_(new Include[kMaxIncludes]),
      lineHide_(kLineCapacity, 0),
      hideSets_(1) {
  AddKeywordChar('_');
  SetCommentMarker("//");
  macros_.Define("__TEXTIO__", nullptr, -1);
  macros_.Define("__FS_VERSION__", "2.0", -1);
  includes_[0].stream = source;
  std::memcpy(includes_[0].name, GetFileName(), kNameCapacity);
}

FILE_TEXT_READER_C::~FILE_TEXT_READER_C() {
  releaseSource();
  for (std::uint32_t i = 0; i <= depth_; ++i)
    if (includes_[i].stream) includes_[i].stream->Close();
}

bool FILE_TEXT_READER_C::Close() {
  destroySelf();
  return true;
}

bool FILE_TEXT_READER_C::DefineMacro(const char* name, std::int32_t argumentCount, const char* body) {
  // -1 stands for a macro used without parentheses. The body goes to the table as it is, so a
  // parameter in it must already have the form compileBody makes: kArgumentMarker followed by a
  // byte with its number, counted from 1.
  if (!name || !body || argumentCount < -1 || argumentCount > TEXT_MACRO::kMaxArguments) return false;
  return macros_.Define(name, body, argumentCount);
}

void FILE_TEXT_READER_C::SetLineSuffix(const char* suffix) {
  cstl::copyStringBounded(suffix_, suffix ? suffix : "", kSuffixCapacity);
}

void FILE_TEXT_READER_C::RestoreRawLine() {
  // Undoes both the expansion and the suffix. If the expansion read on through ReadLine, rawLine_
  // holds the last line read, not the first.
  std::memcpy(lineBuffer(), rawLine_, kLineCapacity);
  ResetCursor();
}

bool FILE_TEXT_READER_C::skipping() {
  Include& file = current();
  // The innermost conditional is enough: one opened inside skipped text gets state 1, and an
  // #include is carried out only in active text, so a file starts unskipped.
  return file.depth > 0 && file.conditionals[file.depth - 1].state != 0;
}

// The end of the current file: false when the reading ends here.
bool FILE_TEXT_READER_C::leaveInclude() {
  Include& file = current();
  if (file.depth > 0) {
    Print(vel::MSG_ERROR, "E0020: Unclosed #if, started at line ", file.conditionals[file.depth - 1].line, "",
          nullptr);
    return false;
  }
  if (depth_ == 0) return false;
  releaseSource();
  file.stream->Close();
  file.stream = nullptr;
  --depth_;
  // The including file goes on from the line number ReadLine saved before it ran the #include.
  SetFileName(current().name, current().savedLine);
  setSource(current().stream);
  return true;
}

void FILE_TEXT_READER_C::defineLineMacros() {
  macros_.Define("__FILE__", GetFileName(), -1);
  char line[16];
  std::snprintf(line, sizeof line, "%i", GetLine());
  macros_.Define("__LINE__", line, -1);
  // __PATH__ takes more work than the other two, so it is built again only when the file name
  // changes or the macro was undefined.
  if (std::strcmp(pathName_, GetFileName()) == 0 && macros_.IsDefined("__PATH__")) return;
  std::memcpy(pathName_, GetFileName(), kNameCapacity);
  char normal[kNameCapacity];
  if (System::NormalizePath(pathName_, normal, sizeof normal) != 0) std::memcpy(normal, pathName_, kNameCapacity);
  // The three extra bytes are for the opening quote, the slash and the closing quote. For the
  // directory a/b the macro becomes "a/b/", quotes included.
  char folder[kNameCapacity + 3] = "\"";
  vel::path::getDirectory(folder + 1, normal);
  vel::path::normalizeSeparators(folder + 1, '/');
  std::strcat(folder, "/\"");
  macros_.Define("__PATH__", folder, -1);
}

bool FILE_TEXT_READER_C::ReadLine(bool skipBlank) {
  lineReplaced_ = true;
  // The outermost call counts too. It enters with readDepth_ 0, so with a limit of 8 seven further
  // reads may be open inside it and the eighth is refused.
  if (readDepth_ >= kMaxNestedReads) {
    Print(vel::MSG_ERROR, "End of line found in macro expansion");
    return false;
  }
  ++readDepth_;
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{readDepth_};
  for (;;) {
    if (!readPhysicalLine(skipBlank)) {
      if (!leaveInclude()) return false;
      continue;
    }
    bool wasSkipping = skipping();
    defineLineMacros();
    current().savedLine = GetLine();
    std::memcpy(current().name, GetFileName(), kNameCapacity);
    bool multiLine = IsMultiLine();
    // With multi-line reading off, SkipSpaces stays on this line, so false means a blank line,
    // which is dropped whatever skipBlank says.
    SetMultiLine(false);
    bool text = SkipSpaces();
    SetMultiLine(multiLine);
    if (!text) continue;
    std::memcpy(rawLine_, lineBuffer(), kLineCapacity);
    if (*cursor() == '#') {
      ++cursor();
      SetMultiLine(false);
      bool goOn = directive(wasSkipping);
      SetMultiLine(multiLine);
      if (!goOn) {
        stoppedByDirective_ = true;
        return false;
      }
      continue;
    }
    if (wasSkipping) continue;
    // From the line's start, so a line keeps its leading blanks.
    ResetCursor();
    // Lets a macro call find its closing parenthesis on a later line, read through a nested
    // ReadLine.
    SetMultiLine(true);
    bool expanded = ExpandLine();
    SetMultiLine(multiLine);
    if (!expanded) return false;
    // A line with only a comment, or only macros with empty bodies, expands to nothing and is not
    // delivered.
    SetMultiLine(false);
    text = SkipSpaces();
    SetMultiLine(multiLine);
    if (!text) {
      skipBlank = true;
      continue;
    }
    // The suffix is added only if it fits whole with its closing zero; otherwise the line goes out
    // without it.
    if (!inDefine_) {
      std::size_t length = std::strlen(lineBuffer()), extra = std::strlen(suffix_);
      if (length + extra < static_cast<std::size_t>(kLineCapacity)) std::memcpy(lineBuffer() + length, suffix_, extra + 1);
    }
    return true;
  }
}

bool FILE_TEXT_READER_C::directive(bool wasSkipping) {
  char name[32];
  if (!ReadKeyword(name, sizeof name)) {
    Print(vel::MSG_ERROR, "E0021: Preprocess directive expected");
    Print(vel::MSG_ERROR, "E0022: Undefined preprocessor directive ", name);
    return false;
  }
  directiveSeen_ = true;
  // These run in skipped text as well, because the stack must follow each nested #if and #endif to
  // find the matching end.
  if (is(name, "else") || is(name, "elif") || is(name, "endif")) return DoElse(name);
  if (is(name, "if")) return DoIf(wasSkipping);
  if (is(name, "ifdef") || is(name, "ifndef")) return DoIfdef(wasSkipping, name);
  if (wasSkipping) return true;
  if (is(name, "include")) return DoInclude();
  if (is(name, "pragma")) return DoPragma();
  if (is(name, "warning") || is(name, "error") || is(name, "message")) return DoMessage(name);
  if (is(name, "define") || is(name, "undef")) return DoDefine(name);
  if (text::isDigit(name[0])) return true;
  Print(vel::MSG_ERROR, "E0022: Undefined preprocessor directive ", name);
  return false;
}

bool FILE_TEXT_READER_C::DoIf(bool outerSkipping) {
  bool multiLine = IsMultiLine();
  SetMultiLine(false);
  Include& file = current();
  bool ok = true;
  if (file.depth >= kMaxConditionals) {
    Print(vel::MSG_ERROR, "E0026: Too many nested #if directives");
    ok = false;
  } else if (outerSkipping) {
    // #else cannot turn state 1 on. The expression is not read, so it need not make sense in
    // skipped text.
    file.conditionals[file.depth++] = {GetLine(), 1};
  } else {
    std::int32_t value = 0;
    if (!ReadExpression(&value)) {
      Print(vel::MSG_ERROR, "E0027: Wrong #if format - expression expected");
      ok = false;
    } else {
      // "#if 1" pushes state 0, which its #else turns into 1; "#if 0" pushes 2, which its #else
      // turns into 0.
      file.conditionals[file.depth++] = {GetLine(), value ? 0 : 2};
    }
  }
  SetMultiLine(multiLine);
  return ok;
}

bool FILE_TEXT_READER_C::DoIfdef(bool outerSkipping, const char* name) {
  char macro[128];
  if (!ReadKeyword(macro, sizeof macro)) return false;
  bool holds = macros_.IsDefined(macro);
  if (is(name, "ifndef")) holds = !holds;
  Include& file = current();
  if (file.depth >= kMaxConditionals) {
    Print(vel::MSG_ERROR, "E0026: Too many nested #if directives");
    return false;
  }
  file.conditionals[file.depth++] = {GetLine(), outerSkipping ? 1 : (holds ? 0 : 2)};
  return true;
}

// #elif is taken and changes nothing: stored setup files rely on that.
bool FILE_TEXT_READER_C::DoElse(const char* name) {
  Include& file = current();
  if (file.depth == 0) {
    Print(vel::MSG_ERROR, "E0025: Unexpected #", name);
    return false;
  }
  Conditional& top = file.conditionals[file.depth - 1];
  // States 0 and 1 both become 1, so once a branch has been taken no further #else opens another.
  if (is(name, "else"))
    top.state = top.state == 2 ? 0 : 1;
  else if (is(name, "endif"))
    --file.depth;
  return true;
}

bool FILE_TEXT_READER_C::DoMessage(const char* name) {
  if (std::strcmp(name, "error") == 0) {
    Print(vel::MSG_ERROR, "E0001: #error directive: ", GetCursor());
    return false;
  }
  if (std::strcmp(name, "warning") == 0) {
    SkipSpaces();
    Print(vel::MSG_WARNING, "W0001: #warning directive: ", GetCursor());
    return true;
  }
  if (std::strcmp(name, "message") == 0) {
    SkipSpaces();
    Print(vel::MSG_INFO, GetCursor());
    return true;
  }
  return false;
}

bool FILE_TEXT_READER_C::DoInclude() {
  bool multiLine = IsMultiLine();
  SetMultiLine(false);
  // The file name may come from a macro. ExpandLine rebuilds the line from the cursor on, so the
  // directive word drops out of it.
  bool ok = ExpandLine();
  char name[SEARCH_PATH_LIST::kPathCapacity];
  if (ok && !ReadString(name, sizeof name, "\"\"<>", true)) {
    Print(vel::MSG_ERROR, "E0023: #include file name expected");
    ok = false;
  }
  SetMultiLine(multiLine);
  return ok && PushInclude(name);
}

bool FILE_TEXT_READER_C::PushInclude(const char* name) {
  if (!name) return false;
  // Entry 0 is the outermost file, so of the 30 entries 29 are left for includes.
  if (depth_ + 1 >= kMaxIncludes) {
    Print(vel::MSG_ERROR, "E0024: Too many nested include files");
    return false;
  }
  char path[SEARCH_PATH_LIST::kPathCapacity];
  // The folder of the including file is tried first, then includeDirs_, where FindFile puts the
  // path it found into path.
  vel::path::getDirectory(path, GetFileName());
  FILE_STREAM* stream = vel::path::append(path, name) ? System::OpenFileReadMem(path) : nullptr;
  if (!stream && includeDirs_.FindFile(path, name, true)) stream = System::OpenFileReadMem(path);
  if (!stream) {
    Print(vel::MSG_ERROR, "E0024: Can't find #include file \"", name, "\"");
    return false;
  }
  // The stack grows only once the stream is open, so a failed include leaves the current file in
  // place. Entries are used again, hence the resets below.
  ++depth_;
  Include& file = current();
  file.stream = stream;
  cstl::copyStringBounded(file.name, path, kNameCapacity);
  file.savedLine = 0;
  file.depth = 0;
  SetFileName(path, 0);
  setSource(stream);
  NotifyInclude(file.name);
  return true;
}

void FILE_TEXT_READER_C::NotifyInclude(const char* path) {
  if (observer_) observer_->OnInclude(path);
}

// #pragma reports what it cannot read and always lets the reading go on.
bool FILE_TEXT_READER_C::DoPragma() {
  ResetCursor();
  char word[32];
  char name[32];
  ReadChar();
  if (!ReadKeyword(word, sizeof word) || !ReadKeyword(name, sizeof name)) return true;
  bool message = std::strcmp(name, "message") == 0, warning = std::strcmp(name, "warning") == 0;
  bool includeDir = std::strcmp(name, "includedir") == 0;
  if (!message && !warning && !includeDir) {
    Print(vel::MSG_WARNING, "W0002: Undefined #pragma directive");
    return true;
  }
  if (!ExpectChar('(')) return true;
  char text[SEARCH_PATH_LIST::kPathCapacity];
  if (ReadString(text, sizeof text, "\"\"", false)) {
    if (includeDir) {
      char folder[SEARCH_PATH_LIST::kPathCapacity];
      std::strcpy(folder, text);
      if (vel::path::isRelative(text)) {
        vel::path::getDirectory(folder, GetFileName());
        if (!vel::path::append(folder, text)) std::strcpy(folder, text);
      }
      includeDirs_.Add(folder);
    } else {
      Print(message ? vel::MSG_INFO : vel::MSG_WARNING, text);
    }
  }
  ExpectChar(')');
  return true;
}

bool FILE_TEXT_READER_C::DoDefine(const char* name) {
  char macro[TEXT_MACRO::kNameCapacity];
  if (!ReadKeyword(macro, sizeof macro)) return false;
  if (is(name, "define")) {
    if (macros_.IsDefined(macro)) Print(vel::MSG_WARNING, "Redefinition of define ", macro);
    inDefine_ = true;
    bool ok = DefineFromReader(macro);
    inDefine_ = false;
    return ok;
  }
  if (!macros_.Undefine(macro)) Print(vel::MSG_WARNING, "Define ", macro, " was not defined");
  return true;
}

bool FILE_TEXT_READER_C::DefineFromReader(const char* name) {
  bool multiLine = IsMultiLine();
  SetMultiLine(false);
  char parameters[TEXT_MACRO::kMaxArguments][TEXT_MACRO::kNameCapacity];
  const char* names[TEXT_MACRO::kMaxArguments];
  // Stays -1 when no '(' follows the name; "F()" gives 0 and "F(a,b)" gives 2.
  int count = -1;
  bool ok = true;
  if (*cursor() == '(') {
    ++cursor();
    count = 0;
    if (PeekChar() == ')') {
      ++cursor();
    } else {
      for (;;) {
        if (count == TEXT_MACRO::kMaxArguments) {
          Print(vel::MSG_ERROR, "Too many macro arguments");
          ok = false;
          break;
        }
        if (!ReadKeyword(parameters[count], TEXT_MACRO::kNameCapacity)) {
          ok = false;
          break;
        }
        vel::trimSpaces(parameters[count]);
        names[count] = parameters[count];
        ++count;
        char next = PeekChar();
        if (next == ',' || next == ')') ++cursor();
        if (next == ')') break;
        if (next != ',') {
          Print(vel::MSG_ERROR, ", or ) expected");
          ok = false;
          break;
        }
      }
    }
  }
  if (ok) {
    // Slot 0 is kept for macro bodies. ExpandLine uses the slots from 1, so a #define met while an
    // expansion reads on cannot overwrite its text.
    if (scratch_.empty()) scratch_.push_back(std::make_unique<Scratch>());
    Scratch& body = *scratch_[0];
    SkipSpaces();
    ok = compileBody(names, count < 0 ? 0 : count, body);
    if (ok) ok = macros_.Define(name, body.length ? body.text : nullptr, count);
  }
  SetMultiLine(multiLine);
  return ok;
}

// Turns the rest of the #define line into the stored body, with each parameter replaced by
// kArgumentMarker and a byte with its number. With a parameter x, "x+1" becomes the marker, the
// byte 1 and "+1". Numbers start at 1 because a zero byte would end the body's C string.
bool FILE_TEXT_READER_C::compileBody(const char* const* parameters, int count, Scratch& out) {
  out.length = 0;
  auto parameter = [&](const char* word) {
    for (int i = 0; i < count; ++i)
      if (std::strcmp(parameters[i], word) == 0) return i;
    return -1;
  };
  auto put = [&](char c) {
    if (out.put(c, 0)) return true;
    Print(vel::MSG_ERROR, "Preprocessed string is too long");
    return false;
  };
  auto putText = [&](const char* text) {
    for (; *text; ++text)
      if (!put(*text)) return false;
    return true;
  };
  char*& at = cursor();
  std::string word;
  for (;;) {
    char c = *at;
    if (c == '"' || c == '\'') {
      if (!put(*at++)) return false;
      while (*at && *at != c) {
        if (*at == '\\' && at[1] && !put(*at++)) return false;
        if (!put(*at++)) return false;
      }
      if (*at == c) {
        if (!put(*at++)) return false;
      } else {
        Print(vel::MSG_WARNING, "Unterminated string");
      }
      continue;
    }
    // A backslash at the very end joins the next line. readPhysicalLine fetches it, not ReadLine,
    // so a '#' at its start is not run as a directive.
    if (c == '\\' && at[1] == 0) {
      if (!readPhysicalLine(false)) {
        Print(vel::MSG_ERROR, "Unexpected end of macro");
        return false;
      }
      continue;
    }
    if (c == 0 || (c == '/' && at[1] == '/')) break;
    // Dropping the blanks on both sides pastes the neighbours together: "a ## b" is stored as
    // "ab".
    if (c == '#' && at[1] == '#') {
      while (out.length > 0 && text::isSpace(out.text[out.length - 1])) --out.length;
      at += 2;
      while (text::isSpace(*at)) ++at;
      continue;
    }
    if (c == '#' || text::isAlpha(c) || c == '_') {
      // "#x" with a parameter x is stored as marker and number between quotes, so the argument
      // lands inside a string. Before another name the '#' is kept.
      bool stringize = c == '#';
      if (stringize) ++at;
      char name[kLineCapacity];
      if (!ReadKeyword(name, sizeof name)) return false;
      int index = parameter(name);
      bool ok = true;
      if (index >= 0 && stringize)
        ok = put('"') && put(TEXT_MACRO::kArgumentMarker) && put(static_cast<char>(index + 1)) && put('"');
      else if (index >= 0)
        ok = put(TEXT_MACRO::kArgumentMarker) && put(static_cast<char>(index + 1));
      else
        ok = (!stringize || put('#')) && putText(name);
      if (!ok) return false;
      continue;
    }
    if (!put(*at++)) return false;
  }
  out.text[out.length] = 0;
  return true;
}

// Returns the id of the given set plus one macro, so that a character need carry only a number.
// After a reset, adding macro 3 to set 0 makes id 1 with {3}, and adding macro 1 to that makes id
// 2 with {1, 3}. Members stay sorted for the binary search in inHideSet. The caller checks first
// that the macro is not in the set.
std::uint32_t FILE_TEXT_READER_C::extendHideSet(std::uint32_t set, int macro) {
  auto key = std::make_pair(set, macro);
  if (auto found = hideSetIndex_.find(key); found != hideSetIndex_.end()) return found->second;
  std::vector<int> members = hideSets_[set];
  members.insert(std::upper_bound(members.begin(), members.end(), macro), macro);
  hideSets_.push_back(std::move(members));
  std::uint32_t id = static_cast<std::uint32_t>(hideSets_.size() - 1);
  hideSetIndex_.emplace(key, id);
  return id;
}

bool FILE_TEXT_READER_C::inHideSet(std::uint32_t set, int macro) const {
  const std::vector<int>& members = hideSets_[set];
  return std::binary_search(members.begin(), members.end(), macro);
}

// A token read inside an expansion may come from the next line, which then
// carries no hide sets.
bool FILE_TEXT_READER_C::expectInExpansion(char c) {
  // Cleared first, so it is set afterwards only if ExpectChar went through ReadLine. Without the
  // fill, ids of the earlier line would apply to the new characters.
  lineReplaced_ = false;
  bool ok = ExpectChar(c);
  if (lineReplaced_) std::fill(lineHide_.begin(), lineHide_.end(), 0);
  return ok;
}

// Reads one argument and leaves the ',' or ')' that ends it for the caller. closers holds what is
// still open, and a comma inside that belongs to the argument: in "F((a,b),c)" the first argument
// is "(a,b)".
bool FILE_TEXT_READER_C::collectArgument(Scratch& s, int index) {
  std::string& text = s.arguments[index];
  std::vector<std::uint32_t>& hide = s.argumentHide[index];
  text.clear();
  hide.clear();
  std::string closers;
  char*& at = cursor();
  for (;; ++at) {
    char c = *at;
    if (c == 0) {
      Print(vel::MSG_ERROR, "End of line found in macro expansion");
      return false;
    }
    if (closers.empty() && (c == ',' || c == ')')) break;
    if (!closers.empty() && c == closers.back() && (c == ')' || c == '"'))
      closers.pop_back();
    else if (c == '(')
      closers += ')';
    else if (c == '"' && (closers.empty() || closers.back() == ')'))
      closers += '"';
    text += c;
    // Each character keeps the set it came with, not that of the macro being called, so "F(F(1))"
    // can expand its inner F in the next pass.
    hide.push_back(lineHide_[at - lineBuffer()]);
  }
  std::size_t first = 0, last = text.size();
  while (first < last && text::isSpace(text[first])) ++first;
  while (last > first && text::isSpace(text[last - 1])) --last;
  text = text.substr(first, last - first);
  hide = std::vector<std::uint32_t>(hide.begin() + first, hide.begin() + last);
  return true;
}

// Goes over the line once, builds the result in s and copies it back at the end. Names that come
// out of a body or an argument wait for the next pass. With "#define F(x) x+1", "F(F(1))" becomes
// "F(1)+1", then "1+1+1", and a third pass finds nothing.
bool FILE_TEXT_READER_C::expandPass(Scratch& s, bool* expanded) {
  s.length = 0;
  bool tooLong = false;
  auto put = [&](char c, std::uint32_t set) { return s.put(c, set) || !(tooLong = true); };
  char*& at = cursor();
  auto hideAt = [&](const char* p) { return lineHide_[p - lineBuffer()]; };
  while (!tooLong) {
    char c = *at;
    if (c == 0 || (c == '/' && at[1] == '/')) break;
    if (c == '"' || c == '\'') {
      put(*at, hideAt(at));
      ++at;
      while (*at && *at != c && !tooLong) {
        if (*at == '\\' && at[1]) {
          put(*at, hideAt(at));
          ++at;
        }
        put(*at, hideAt(at));
        ++at;
      }
      if (*at == c) {
        put(*at, hideAt(at));
        ++at;
      } else {
        Print(vel::MSG_WARNING, "Unterminated string");
      }
      continue;
    }
    if (!text::isAlpha(c) && c != '_') {
      put(*at, hideAt(at));
      ++at;
      continue;
    }
    const char* start = at;
    std::uint32_t set = hideAt(start);
    const char* end = start;
    while (isKeywordChar(*end)) ++end;
    int index = macros_.Find(start, end - start);
    if (index < 0 || inHideSet(set, index)) {
      for (; at < end; ++at) put(*at, hideAt(at));
      continue;
    }
    *expanded = true;
    at += end - start;
    std::int32_t count = 0;
    const char* body = nullptr;
    macros_.GetMacro(index, &count, &body);
    // Reading the arguments may run further lines through ReadLine, which defines macros again, so
    // the body is copied before the table can change.
    std::string bodyCopy = body ? body : "";
    std::uint32_t bodySet = extendHideSet(set, index);
    if (count >= 0) {
      if (!expectInExpansion('(')) return false;
      for (int k = 0; k < count; ++k) {
        if (!collectArgument(s, k)) return false;
        if (k + 1 < count && !expectInExpansion(',')) return false;
      }
      if (!expectInExpansion(')')) return false;
    }
    for (std::size_t i = 0; i < bodyCopy.size() && !tooLong; ++i) {
      char b = bodyCopy[i];
      int k = i + 1 < bodyCopy.size() ? static_cast<unsigned char>(bodyCopy[i + 1]) : 0;
      // A marker counts only if a number from 1 to count follows it; otherwise it is copied like
      // other characters.
      if (count > 0 && b == TEXT_MACRO::kArgumentMarker && k >= 1 && k <= count) {
        const std::string& argument = s.arguments[k - 1];
        for (std::size_t j = 0; j < argument.size(); ++j) put(argument[j], s.argumentHide[k - 1][j]);
        ++i;
        continue;
      }
      put(b, bodySet);
    }
  }
  if (tooLong) {
    Print(vel::MSG_ERROR, "Preprocessed string is too long");
    return false;
  }
  s.text[s.length] = 0;
  std::memcpy(lineBuffer(), s.text, s.length + 1);
  std::copy(s.hide, s.hide + s.length, lineHide_.begin());
  ResetCursor();
  return true;
}

bool FILE_TEXT_READER_C::ExpandLine() {
  // Only the outermost expansion starts afresh. A nested one runs inside expandPass, whose text
  // still refers to the existing ids. Set 0 stays as the empty set.
  if (expandDepth_ == 0) {
    std::fill(lineHide_.begin(), lineHide_.end(), 0);
    hideSets_.resize(1);
    hideSetIndex_.clear();
  }
  while (scratch_.size() <= static_cast<std::size_t>(expandDepth_) + 1) scratch_.push_back(std::make_unique<Scratch>());
  // Each nesting level has its own slot. The reference survives a growing scratch_, as the vector
  // moves only the pointers.
  Scratch& s = *scratch_[expandDepth_ + 1];
  ++expandDepth_;
  bool ok = true;
  // Every pass that expands a name adds that macro to what the name's
  // characters carry, so passes end unless arguments keep feeding names back.
  for (int pass = 0, limit = macros_.Count() + 16;; ++pass) {
    bool expanded = false;
    if (!expandPass(s, &expanded)) {
      ok = false;
      break;
    }
    if (!expanded) break;
    // With 4 macros the limit is 20: passes 0 to 19 may expand something, and the line fails if
    // pass 20 still does.
    if (pass >= limit) {
      Print(vel::MSG_ERROR, "Macro expansion does not end");
      ok = false;
      break;
    }
  }
  --expandDepth_;
  return ok;
}

}  // namespace fs
