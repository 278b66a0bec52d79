/*
 * Stores macros as plain records in a vector, with the name inside the record and the body as a
 * separate block the table owns. Records copy shallowly, so the table itself duplicates bodies on
 * assignment and frees them on redefinition, Undefine and clear. Names are found by linear search,
 * and the indexes and pointers handed out hold only until the table changes.
 */
#include "fs/text/text_macro_table.h"

#include <cstring>

#include "datacompile/block/block.h"

namespace fs {

namespace {

// Null in gives null out, so a null result means failure only when body was not null; Define tests
// for exactly that.
char* copyBody(const char* body) { return body ? datacompile::copyString(body) : nullptr; }

}  // namespace

TEXT_MACRO_TABLE::TEXT_MACRO_TABLE(const TEXT_MACRO_TABLE& other) { *this = other; }

TEXT_MACRO_TABLE& TEXT_MACRO_TABLE::operator=(const TEXT_MACRO_TABLE& other) {
  if (this == &other) return *this;
  clear();
  macros_.reserve(other.macros_.size());
  // The loop variable is a shallow copy whose body still belongs to the other table until the next
  // line replaces it.
  for (TEXT_MACRO macro : other.macros_) {
    macro.body = copyBody(macro.body);
    macros_.push_back(macro);
  }
  return *this;
}

TEXT_MACRO_TABLE::~TEXT_MACRO_TABLE() { clear(); }

void TEXT_MACRO_TABLE::clear() {
  for (TEXT_MACRO& macro : macros_) datacompile::freeBlock(macro.body);
  macros_.clear();
}

int TEXT_MACRO_TABLE::Find(const char* name) const { return name ? Find(name, std::strlen(name)) : -1; }

// The name need not end at length, so this can match a piece of a longer text. The zero check
// refuses mere prefixes: "FO" with length 2 does not match "FOO", whose name[2] is 'O'. Keeping
// length below 64 keeps that index inside the record.
int TEXT_MACRO_TABLE::Find(const char* name, std::size_t length) const {
  if (!name || length >= TEXT_MACRO::kNameCapacity) return -1;
  for (std::size_t i = 0; i < macros_.size(); ++i)
    if (std::strncmp(macros_[i].name, name, length) == 0 && macros_[i].name[length] == 0) return static_cast<int>(i);
  return -1;
}

bool TEXT_MACRO_TABLE::Define(const char* name, const char* body, std::int32_t argumentCount) {
  if (!name || std::strlen(name) >= TEXT_MACRO::kNameCapacity) return false;
  if (int index = Find(name); index >= 0) {
    TEXT_MACRO& macro = macros_[index];
    macro.argumentCount = argumentCount;
    if (macro.body && body && std::strcmp(macro.body, body) == 0) return true;
    // Copying before freeing keeps the old body when memory runs out, and lets body point into the
    // old text.
    char* copy = copyBody(body);
    if (body && !copy) return false;
    datacompile::freeBlock(macro.body);
    macro.body = copy;
    return true;
  }
  TEXT_MACRO macro = {};
  std::strcpy(macro.name, name);
  macro.argumentCount = argumentCount;
  macro.body = copyBody(body);
  if (body && !macro.body) return false;
  macros_.push_back(macro);
  return true;
}

bool TEXT_MACRO_TABLE::Undefine(const char* name) {
  int index = Find(name);
  if (index < 0) return false;
  datacompile::freeBlock(macros_[index].body);
  // Later records move down by one, so indexes obtained earlier for them no longer fit.
  macros_.erase(macros_.begin() + index);
  return true;
}

const char* TEXT_MACRO_TABLE::Lookup(const char* name, std::int32_t* argumentCount) const {
  int index = Find(name);
  if (index < 0) return nullptr;
  if (argumentCount) *argumentCount = macros_[index].argumentCount;
  return macros_[index].body ? macros_[index].body : "";
}

const TEXT_MACRO* TEXT_MACRO_TABLE::GetMacroRecord(int index) const {
  return index >= 0 && index < Count() ? &macros_[index] : nullptr;
}

const TEXT_MACRO* TEXT_MACRO_TABLE::GetMacro(int index, std::int32_t* argumentCount, const char** body) const {
  const TEXT_MACRO* macro = GetMacroRecord(index);
  if (!macro) return nullptr;
  if (argumentCount) *argumentCount = macro->argumentCount;
  // This is the stored pointer, null for a macro without value, where Lookup would give "".
  if (body) *body = macro->body;
  return macro;
}

}  // namespace fs
