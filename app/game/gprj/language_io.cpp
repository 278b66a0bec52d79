/*
 * Finds the text for a key in the current language's table and then in the additional tables.
 * CreateDefTable makes the single service, Load reads a table through up to three languages, and
 * MakeCurrent stores it with the command handler and points the lookups at it. The service, the
 * current table and the language name are globals of this file, so the static functions work
 * without an object and give null or "Unknown" before a load. The handler owns the main tables and
 * the service owns the additional ones, so a pointer to a table lasts no longer than its owner.
 */
#include "app/game/gprj/language_io.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "app/game/gprj/string_table.h"
#include "app/vel/application.h"
#include "app/vel/command_line.h"
#include "app/vels/options.h"
#include "core/cstl/strings.h"
#include "core/txtparam/wide_string.h"
#include "core/vel/lang_cp.h"
#include "core/vel/output.h"
#include "core/vel/path.h"

namespace gprj {

namespace {

constexpr char kLangOption[] = "-lang";
constexpr char kLanguageFolder[] = "language";
constexpr char kTableFile[] = "common.tbl";
constexpr char kLanguageOption[] = "DefaultLanguage";
constexpr char kDefaultLanguage[] = "English";
constexpr char kFallbackLanguage[] = "english";
constexpr char kUnknown[] = "Unknown";
constexpr char kSetLanguage[] = "SetLanguage";

LANGUAGE_IO* gService = nullptr;
STRING_TABLE* gCurrent = nullptr;
char gLanguageName[LANGUAGE_IO::kNameCapacity] = "Unknown";
char16_t gDefaultLanguage[LANGUAGE_IO::kNameCapacity] = {};

// A language names one folder below the language folder, nothing else.
bool isPlainName(const char* name) {
  // The name comes from an option and becomes part of a path, so a separator or ".." would lead
  // out of the language folder.
  if (!name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  return !std::strpbrk(name, "/\\");
}

std::string tableName8(const STRING_TABLE& table) {
  char name[LANGUAGE_IO::kNameCapacity * 2];
  table.CodePage()->FromUnicode(table.Name(), name, sizeof name);
  return name;
}

}  // namespace

_LANGUAGE_IO_IMP::_LANGUAGE_IO_IMP() : HDL_CMD_MANAGER(kCommandOrder, ornp::getCmdManagerCollection()) {}

_LANGUAGE_IO_IMP::~_LANGUAGE_IO_IMP() {
  for (STRING_TABLE* table : tables_) delete table;
}

void _LANGUAGE_IO_IMP::Adopt(STRING_TABLE* table) {
  // A table listed twice would be deleted twice by the destructor.
  if (!table || std::find(tables_.begin(), tables_.end(), table) != tables_.end()) return;
  if (tables_.size() >= kMaxTables) {
    // Every load makes a new table; a full list would otherwise leak them.
    auto old = std::find_if(tables_.begin(), tables_.end(), [](STRING_TABLE* t) { return t != gCurrent; });
    // The first table that is not current goes, which is the oldest such one because new tables
    // are appended. Pointers to it must not be kept across a load.
    delete *old;
    tables_.erase(old);
  }
  tables_.push_back(table);
}

std::int32_t _LANGUAGE_IO_IMP::ExecuteCommand(const char* name, const vel::COMMAND_LINE& cmd) {
  if (!name || cstl::compareNoCase(name, kSetLanguage) != 0) return ornp::kCmdNotMine;
  if (cmd.Count() != 2) return ornp::kCmdRefused;
  const char* wanted = cmd.GetArg(1, true);
  for (STRING_TABLE* table : tables_) {
    // The name compared is the one the table carries itself, not its folder or file name. Only
    // tables loaded earlier can be chosen; the command reads no file.
    if (cstl::compareNoCase(tableName8(*table).c_str(), wanted) != 0) continue;
    gCurrent = table;
    return ornp::kCmdDone;
  }
  return ornp::kCmdRefused;
}

// A failed allocation leaves imp_ null; CreateDefTable checks for that and gives up the service.
LANGUAGE_IO::LANGUAGE_IO() : imp_(new (std::nothrow) _LANGUAGE_IO_IMP()) {
  vel::convertAnsiToWide(kDefaultLanguage, gDefaultLanguage, sizeof gDefaultLanguage);
}

LANGUAGE_IO::~LANGUAGE_IO() {
  for (STRING_TABLE* table : additional_) delete table;
  delete imp_;
  // The tables are gone by now, so the pointer is cleared to make later lookups give null.
  gCurrent = nullptr;
}

void LANGUAGE_IO::MakeCurrent(STRING_TABLE* table, const char* language) {
  cstl::copyStringBounded(gLanguageName, language, sizeof gLanguageName);
  // Adopt runs while gCurrent still names the previous table, so a full list does not drop the
  // table in use before the new one has taken over.
  imp_->Adopt(table);
  gCurrent = table;
}

bool LANGUAGE_IO::CreateDefTable(const vel::COMMAND_LINE* commandLine, const char* programFolder) {
  // A second call changes nothing and succeeds, even with another folder on the command line.
  if (gService) return true;
  char folder[vel::path::kMaxPath] = {};
  const char* lang = commandLine ? commandLine->FindNextArg(kLangOption) : nullptr;
  // The option's value is the language folder itself. Without it the folder is "language" below
  // the program folder, or below "." when that is unknown.
  if (lang) {
    cstl::copyStringBounded(folder, lang, sizeof folder);
  } else {
    if (!programFolder && vel::currentApplicationBase()) programFolder = vel::currentApplicationBase()->ProgramFolder();
    cstl::copyStringBounded(folder, programFolder && programFolder[0] ? programFolder : ".", sizeof folder);
    if (!vel::path::append(folder, kLanguageFolder)) return false;
  }
  auto* service = new (std::nothrow) LANGUAGE_CLASS(folder);
  if (!service) return false;
  if (!service->Implementation()) {
    delete service;
    return false;
  }
  gService = service;
  return true;
}

bool LANGUAGE_IO::loadLanguage() { return gService && gService->Load() && gCurrent; }
bool LANGUAGE_IO::isCreated() { return gService != nullptr; }
LANGUAGE_IO* LANGUAGE_IO::instance() { return gService; }
STRING_TABLE* LANGUAGE_IO::currentTable() { return gCurrent; }
const char* LANGUAGE_IO::currentLanguageName() { return gLanguageName; }

void LANGUAGE_IO::destroyInstance() {
  delete gService;
  gService = nullptr;
}

const char16_t* LANGUAGE_IO::findText(const char* keyText) {
  if (!gService || !gCurrent || !keyText) return nullptr;
  // The current language wins; the additional tables are only asked, in list order, for a key it
  // does not have.
  if (const char16_t* text = gCurrent->FindTextByKey(keyText)) return text;
  for (STRING_TABLE* table : gService->additional_)
    if (const char16_t* text = table->FindTextByKey(keyText)) return text;
  return nullptr;
}

const char16_t* LANGUAGE_IO::findText(std::uint32_t key, std::uint32_t sub) {
  if (!gService || !gCurrent) return nullptr;
  if (const char16_t* text = gCurrent->FindText(key, 0)) return text;
  for (STRING_TABLE* table : gService->additional_)
    if (const char16_t* text = table->FindText(key, sub)) return text;
  return nullptr;
}

const char16_t* LANGUAGE_IO::translate(const char16_t* source) {
  // The source text serves as its own key: wideKey turns it into the number the tables are
  // searched by.
  return source ? findText(wideKey(source), 0) : nullptr;
}

LANGUAGE_CLASS::LANGUAGE_CLASS(const char* folder) {
  cstl::copyStringBounded(folder_, folder ? folder : "", sizeof folder_);
  // The option gets its default here, before Load asks for its value.
  if (velsOPTION* option = vels::addStringOption(nullptr, kLanguageOption, kOptionLength))
    vels::setOptionDefault(option, kDefaultLanguage);
  cstl::copyStringBounded(gLanguageName, kUnknown, sizeof gLanguageName);
}

bool LANGUAGE_CLASS::TryLoad(STRING_TABLE& table, const char* language) {
  if (!isPlainName(language)) {
    vel::kernelLog().Print(vel::MSG_WARNING, "Language ", language, " is not a folder name");
    return false;
  }
  char path[vel::path::kMaxPath];
  cstl::copyStringBounded(path, folder_, sizeof path);
  // The steps stop at the first failure, so a path that could not be built whole is not opened.
  // For "French" the file is "French/common.tbl" below the language folder.
  return vel::path::append(path, language) && vel::path::append(path, kTableFile) && table.Load(path);
}

bool LANGUAGE_CLASS::Load() {
  if (!Implementation()) return false;  // nothing could keep the table
  char language[kOptionLength + 1] = {};
  vels::getStringOption(nullptr, kLanguageOption, language, sizeof language);
  // An empty option value goes straight to the fallback folder's name.
  if (!language[0]) cstl::copyStringBounded(language, kFallbackLanguage, sizeof language);
  auto* table = new (std::nothrow) STRING_TABLE(&vel::globalCodePage());
  if (!table) return false;
  if (!TryLoad(*table, language)) {
    // The buffer is overwritten with the default language, so that MakeCurrent records the
    // language that was loaded and not the one asked for.
    vel::globalCodePage().FromUnicode(gDefaultLanguage, language, sizeof language);
    if (!TryLoad(*table, language)) {
      // The last try differs from the default only in its lower-case spelling, which matters where
      // file names are case-sensitive.
      if (!TryLoad(*table, kFallbackLanguage)) {
        // No table has been handed over yet, so it is freed here and the previous current table
        // stays in use.
        delete table;
        return false;
      }
      cstl::copyStringBounded(language, kDefaultLanguage, sizeof language);
    }
  }
  MakeCurrent(table, language);
  return true;
}

STRING_TABLE* LANGUAGE_CLASS::LoadAdditional(const char* fileName) {
  if (!fileName) return nullptr;
  char path[vel::path::kMaxPath];
  cstl::copyStringBounded(path, folder_, sizeof path);
  // Additional tables come from the default language's folder, whichever language is current.
  if (!vel::path::append(path, kDefaultLanguage) || !vel::path::append(path, fileName)) return nullptr;
  auto* table = new (std::nothrow) STRING_TABLE(&vel::globalCodePage());
  if (!table || !table->Load(path)) {
    // Covers both failures, since deleting a null pointer does nothing.
    delete table;
    return nullptr;
  }
  AddAdditional(table);
  return table;
}

// Gives a newly made string on both paths: a copy of the text found or, when the key has none, the
// key itself in wide characters. Null comes back for a null key or when memory runs out.
char16_t* createLocalizedWideString(const char* keyText) {
  if (!keyText) return nullptr;
  if (const char16_t* text = LANGUAGE_IO::findText(keyText)) return txtparam::wideDuplicate(text);
  std::size_t length = std::strlen(keyText);
  char16_t* copy = txtparam::wideAllocate(length);
  if (copy) vel::globalCodePage().ToUnicode(keyText, copy, static_cast<int>(length + 1));
  return copy;
}

}  // namespace gprj
