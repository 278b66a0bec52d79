#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/ornp/hdl_cmd_manager.h"

namespace vel {
class COMMAND_LINE;
}

namespace gprj {

class STRING_TABLE;

// The language service's console command "SetLanguage" (order 500) and the
// owner of every table a load made.
class _LANGUAGE_IO_IMP : public ornp::HDL_CMD_MANAGER {
 public:
  static constexpr std::uint32_t kCommandOrder = 500;
  static constexpr std::size_t kMaxTables = 20;

  _LANGUAGE_IO_IMP();
  ~_LANGUAGE_IO_IMP() override;

  // "SetLanguage NAME": the loaded table of that name (through the code
  // page, ASCII case ignored) becomes the current one.
  std::int32_t ExecuteCommand(const char* name, const vel::COMMAND_LINE& cmd) override;
  // Takes the table. When all places are taken the oldest table that is not
  // the current one makes room.
  void Adopt(STRING_TABLE* table);
  std::size_t TableCount() const { return tables_.size(); }

 private:
  std::vector<STRING_TABLE*> tables_;
};

// The language service: finds the texts of the chosen language by key. One
// instance; main thread only.
class LANGUAGE_IO {
 public:
  static constexpr std::size_t kNameCapacity = 128;

  virtual ~LANGUAGE_IO();
  LANGUAGE_IO(const LANGUAGE_IO&) = delete;
  LANGUAGE_IO& operator=(const LANGUAGE_IO&) = delete;

  // Loads the table of the option "DefaultLanguage" with its fallbacks.
  virtual bool Load() = 0;
  // Loads a table of the English folder as an additional table.
  virtual STRING_TABLE* LoadAdditional(const char* fileName) = 0;

  // The service over "-lang", else the program folder's "language" (the
  // running application's when programFolder is null); true at once when it exists.
  static bool CreateDefTable(const vel::COMMAND_LINE* commandLine, const char* programFolder = nullptr);
  static bool loadLanguage();
  static bool isCreated();
  static void destroyInstance();
  static LANGUAGE_IO* instance();

  // The text in the current table, else in the additional tables in order;
  // null without a current table or when none has it.
  static const char16_t* findText(const char* keyText);
  // The current table is asked with sub identifier 0, the additional ones with sub.
  static const char16_t* findText(std::uint32_t key, std::uint32_t sub);
  static const char16_t* translate(const char16_t* source);

  static STRING_TABLE* currentTable();
  // "Unknown" until a table is loaded.
  static const char* currentLanguageName();

  _LANGUAGE_IO_IMP* Implementation() const { return imp_; }

 protected:
  LANGUAGE_IO();
  // The table becomes the current one, and the handler keeps it.
  void MakeCurrent(STRING_TABLE* table, const char* language);
  void AddAdditional(STRING_TABLE* table) { additional_.push_back(table); }

 private:
  _LANGUAGE_IO_IMP* imp_;
  std::vector<STRING_TABLE*> additional_;
};

// The service over one language folder.
class LANGUAGE_CLASS : public LANGUAGE_IO {
 public:
  static constexpr std::size_t kFolderCapacity = 256;
  static constexpr std::uint16_t kOptionLength = 128;

  // Registers the string option "DefaultLanguage" ("English").
  explicit LANGUAGE_CLASS(const char* folder);

  // "<folder>/<language>/common.tbl"; then the default language; then
  // "english/common.tbl". A language that is not a plain folder name is
  // never looked for.
  bool Load() override;
  STRING_TABLE* LoadAdditional(const char* fileName) override;

  const char* Folder() const { return folder_; }

 private:
  bool TryLoad(STRING_TABLE& table, const char* language);

  char folder_[kFolderCapacity] = {};
};

// A new owned text (txtparam::wideFree): the key's text in the current table,
// else the key itself through the code page; null for a null key or when
// memory runs out.
char16_t* createLocalizedWideString(const char* keyText);

}  // namespace gprj
