#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "fs/text/file_text_reader.h"
#include "fs/text/search_path_list.h"
#include "fs/text/text_macro_table.h"

namespace fs {

// Told the path of every include file a reader opens.
class INCLUDE_OBSERVER {
 public:
  virtual ~INCLUDE_OBSERVER() = default;
  virtual void OnInclude(const char* path) = 0;
};

// The text reader with a C-like preprocessor in ReadLine: directive lines are
// consumed, the others delivered when the conditionals let them through,
// with their macros expanded and their "//" comment cut. A macro is not
// expanded again inside its own expansion, so no line rescans without end.
class FILE_TEXT_READER_C : public FILE_TEXT_READER {
 public:
  static constexpr int kMaxIncludes = 30;
  static constexpr int kMaxConditionals = 100;
  static constexpr int kSuffixCapacity = 32;

  FILE_TEXT_READER_C(const char* name, FILE_STREAM* source, vel::OUTPUT* messages);
  ~FILE_TEXT_READER_C() override;

  bool Close() override;
  bool ReadLine(bool skipBlank) override;
  virtual bool DoPragma();
  virtual bool DoInclude();
  virtual bool DoMessage(const char* name);
  virtual bool DoIf(bool outerSkipping);
  virtual bool DoElse(const char* name);
  virtual bool DoIfdef(bool outerSkipping, const char* name);
  virtual bool DoDefine(const char* name);
  virtual void NotifyInclude(const char* path);

  bool PushInclude(const char* name);
  bool AddIncludeDir(const char* path) { return path && includeDirs_.Add(path) >= 0; }
  bool Define(const char* name, const char* value) { return macros_.Define(name, value, -1); }
  bool DefineMacro(const char* name, std::int32_t argumentCount, const char* body);
  const TEXT_MACRO* GetMacroRecord(int index) const { return macros_.GetMacroRecord(index); }
  void SetIncludeObserver(INCLUDE_OBSERVER* observer) { observer_ = observer; }
  void SetLineSuffix(const char* suffix);
  void RestoreRawLine();
  bool IsDirectiveSeen() const { return directiveSeen_; }
  // Whether ReadLine answered false because a directive stopped the reading
  // (a failed #include, #error ...) rather than at the end of the input.
  bool StoppedByDirective() const { return stoppedByDirective_; }
  const TEXT_MACRO_TABLE& GetMacros() const { return macros_; }
  const SEARCH_PATH_LIST& GetIncludeDirs() const { return includeDirs_; }

  // Expands the macros from the cursor to the end of the line; the result
  // replaces the line and the cursor goes to its start.
  bool ExpandLine();

 protected:
  // For a reader that continues on another reader's stream: the outer
  // stream stays open when this reader goes.
  void leaveOuterStreamOpen() { includes_[0].stream = nullptr; }

 private:
  struct Conditional {
    std::int32_t line;
    std::int32_t state;  // 0 active, 1 skipping for good, 2 skipping until #else
  };
  struct Include {
    FILE_STREAM* stream = nullptr;
    char name[kNameCapacity] = {};
    std::int32_t savedLine = 0;
    Conditional conditionals[kMaxConditionals] = {};
    std::int32_t depth = 0;
  };
  struct Scratch;

  Include& current() { return includes_[depth_]; }
  bool skipping();
  bool leaveInclude();
  bool directive(bool skipping);
  void defineLineMacros();
  bool DefineFromReader(const char* name);
  bool compileBody(const char* const* parameters, int count, Scratch& out);
  bool expandPass(Scratch& s, bool* expanded);
  bool collectArgument(Scratch& s, int index);
  bool expectInExpansion(char c);
  // Hide sets: which macros a character of the line came out of.
  std::uint32_t extendHideSet(std::uint32_t set, int macro);
  bool inHideSet(std::uint32_t set, int macro) const;

  TEXT_MACRO_TABLE macros_;
  char rawLine_[kLineCapacity] = {};
  char suffix_[kSuffixCapacity] = {};
  bool directiveSeen_ = false;
  bool stoppedByDirective_ = false;
  SEARCH_PATH_LIST includeDirs_;
  bool inDefine_ = false;
  std::unique_ptr<Include[]> includes_;
  std::uint32_t depth_ = 0;
  INCLUDE_OBSERVER* observer_ = nullptr;

  char pathName_[kNameCapacity] = {};  // the name __PATH__ was made from
  int readDepth_ = 0;
  int expandDepth_ = 0;
  bool lineReplaced_ = false;
  std::vector<std::uint32_t> lineHide_;
  std::vector<std::unique_ptr<Scratch>> scratch_;
  std::vector<std::vector<int>> hideSets_;
  std::map<std::pair<std::uint32_t, int>, std::uint32_t> hideSetIndex_;
};

}  // namespace fs
