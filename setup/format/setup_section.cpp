/*
 * Reads, holds, changes and writes a list of typed variables. Read parses the body line by line
 * through readVariable, and Write puts the same declarations out again in aligned columns. The
 * typed Ensure, Get and Set methods go through three templates, which find a variable by type and
 * name with FindVar and cast it to its class. The section owns its variables: whatever enters
 * variables_ is destroyed by the section, and a variable that cannot be added is destroyed at
 * once. A count of -1 marks a single value, and index -1 addresses it.
 */
#include "setup/format/setup_section.h"

#include <cstring>
#include <string>

#include "core/cstl/strings.h"
#include "core/log/log_level.h"
#include "fs/text/file_text_reader.h"
#include "fs/text/file_text_writer.h"

namespace gsf2 {

namespace {

// One spelling of a type. Several spellings may share a type, so the order of the table decides
// which one is written.
struct TypeWord {
  const char* word;
  int type;
};

// The words a declaration may start with; the first of each kind is the one written.
constexpr TypeWord kTypeWords[] = {
    {"Bool", VAR_TYPE_BOOL}, {"Int", VAR_TYPE_INT},   {"Float", VAR_TYPE_FLOAT}, {"Text", VAR_TYPE_TEXT},
    {"TextC", VAR_TYPE_TEXT}, {"R2DV", VAR_TYPE_R2DV}, {"R3DV", VAR_TYPE_R3DV},   {"ARGB", VAR_TYPE_ARGB},
    {"RGB", VAR_TYPE_ARGB},   {"Rect", VAR_TYPE_RECT}, {"File", VAR_TYPE_FILE},
};

// Returns 0 for an unknown word, so no type in the table may have the value 0.
int typeOfWord(const char* word) {
  for (const TypeWord& t : kTypeWords)
    if (cstl::compareNoCase(word, t.word) == 0) return t.type;
  return 0;
}

// Takes the first match, so a variable read as "RGB" is written as "ARGB" and one read as "TextC"
// as "Text".
const char* wordOfType(int type) {
  for (const TypeWord& t : kTypeWords)
    if (t.type == type) return t.word;
  return nullptr;
}

// A null name matches nothing.
bool sameName(const VAR_DESCRIPTOR* var, const char* name) {
  return name && cstl::compareNoCase(var->GetName(), name) == 0;
}

// The declared name with its dimension, as the name field shows it.
std::string nameField(const VAR_DESCRIPTOR* var) {
  std::string field = var->GetName();
  // A single value shows its bare name; an array "Size" of 3 gives "Size[3]".
  if (var->GetCount() != -1) field += "[" + std::to_string(var->GetCount()) + "]";
  return field;
}

// Writes a single value bare and an array as its elements in braces with ", " between them, the
// form readVariable accepts.
bool writeValue(fs::FILE_TEXT_WRITER* writer, const VAR_DESCRIPTOR* var) {
  if (var->GetCount() == -1) return var->Write(writer, -1);
  if (!writer->Write("{")) return false;
  for (int i = 0; i < var->GetCount(); ++i) {
    if (i > 0 && !writer->Write(", ")) return false;
    if (!var->Write(writer, i)) return false;
  }
  return writer->Write("}");
}

}  // namespace

SETUP_SECTION::SETUP_SECTION(GSF_OWNER* owner, const char* name, fs::FILE_TEXT_READER* reader)
    : GSF_SECTION(owner, name, reader) {}

SETUP_SECTION::~SETUP_SECTION() {
  for (int i = 0; i < variables_.count(); ++i) delete GetVariable(i);
}

// The caller owns the returned section. A line that fails discards the whole section, together
// with the variables read before it.
SETUP_SECTION* SETUP_SECTION::Read(GSF_OWNER* owner, fs::FILE_TEXT_READER* reader) {
  char name[kNameCapacity];
  if (!readName(reader, name)) return nullptr;
  auto* section = new (std::nothrow) SETUP_SECTION(owner, name, reader);
  if (!section) return nullptr;
  for (;;) {
    BodyLine line = nextBodyLine(reader);
    if (line == kBodyEnd) return section;
    if (line == kBodyFailed || !section->readVariable(reader)) break;
  }
  delete section;
  return nullptr;
}

// Parses one declaration: type word, name, optional dimension, then an optional value. Until the
// push at the end succeeds the variable belongs to this method, so each failure after its creation
// must delete it.
bool SETUP_SECTION::readVariable(fs::FILE_TEXT_READER* reader) {
  char word[kNameCapacity];
  if (!reader->ReadKeyword(word, sizeof word)) return false;
  int type = typeOfWord(word);
  if (type == 0) {
    reader->Print(vel::MSG_ERROR, "E0410 Undefined variable type: ", word);
    return false;
  }
  char name[kNameCapacity];
  if (!reader->ReadKeyword(name, sizeof name)) {
    reader->Print(vel::MSG_ERROR, "E0411 Variable name expected");
    return false;
  }
  int count = -1;
  if (reader->PeekChar() == '[') {
    reader->ReadChar();
    count = reader->ReadInt();
    if (!reader->ExpectChar(']')) return false;
    // Rejected before the variable is created, so an array has from 1 to kMaxElements elements.
    if (count == 0 || count < -1 || count > kMaxElements) {
      reader->Print(vel::MSG_ERROR, "E0412 Wrong array dimension");
      return false;
    }
  }
  VAR_DESCRIPTOR* var = CreateVariable(type, name, count);
  if (!var) {
    reader->Print(vel::MSG_ERROR, "E0499 Not enough memory to load variable");
    return false;
  }
  // A declaration may end after its name or dimension; the variable is then kept and marked as
  // having no value.
  if (reader->PeekChar() == 0) {
    var->SetNoValue(true);
  } else {
    if (!reader->ExpectChar('=')) {
      delete var;
      return false;
    }
    bool ok = true;
    if (count == -1) {
      ok = var->Read(reader, -1);
    } else {
      ok = reader->ExpectChar('{');
      // The number of elements must match the dimension exactly. For a count of 3, commas are
      // expected after elements 0 and 1 and the brace after element 2, so "{1, 2}" fails at the
      // missing comma and "{1, 2, 3, 4}" at the missing brace.
      for (int i = 0; i < count && ok; ++i) ok = var->Read(reader, i) && (i == count - 1 || reader->ExpectChar(','));
      ok = ok && reader->ExpectChar('}');
    }
    if (!ok) {
      reader->Print(vel::MSG_ERROR, "Unexpected error during loading the variable ", name);
      delete var;
      return false;
    }
  }
  if (!variables_.push(var)) {
    reader->Print(vel::MSG_ERROR, "Too many variables - can't add variable ", name);
    delete var;
    return false;
  }
  return true;
}

bool SETUP_SECTION::Write(fs::FILE_TEXT_WRITER* writer) {
  bool ok = writeDotLine(writer, ".Setup");
  // The longest bare name, without dimension, sets the width of the name column for all lines.
  std::size_t longest = 0;
  for (int i = 0; i < variables_.count(); ++i) longest = std::max(longest, std::strlen(GetVariable(i)->GetName()));
  for (int i = 0; i < variables_.count() && ok; ++i) {
    const VAR_DESCRIPTOR* var = GetVariable(i);
    const char* word = wordOfType(var->GetType());
    if (!word) {
      writer->Print(vel::MSG_ERROR, "Can't save variable list: undefined type");
      return false;
    }
    std::string head = word;
    // The written type words have at most 5 letters, so a width of 6 leaves a space before the
    // name. A longer word added to the table would be cut here.
    head.resize(6, ' ');
    std::string field = nameField(var);
    // With a longest name of 5 the column is 11 wide, so "Width" gets 6 spaces and "Width[12]"
    // gets 2 before the '='. A field that is already wider is left whole and only shifts its own
    // line.
    if (field.size() < longest + 6) field.resize(longest + 6, ' ');
    head += field + "= ";
    ok = writer->Write(head.c_str()) && writeValue(writer, var) && writer->Write("\n");
  }
  if (ok && writer->Write(".End // Setup section\n")) return true;
  writer->Print(vel::MSG_ERROR, "Can't save variable list");
  return false;
}

VAR_DESCRIPTOR* SETUP_SECTION::GetVariable(int position) const {
  if (position < 0 || position >= variables_.count()) return nullptr;
  // The cast relies on variables_ holding nothing but VAR_DESCRIPTOR pointers; readVariable and
  // append are the places that push.
  return static_cast<VAR_DESCRIPTOR*>(variables_.at(position));
}

// Type and name must both match, so an Int and a Float of the same name are separate variables.
VAR_DESCRIPTOR* SETUP_SECTION::FindVar(int type, const char* name) const {
  for (int i = 0; i < variables_.count(); ++i) {
    VAR_DESCRIPTOR* var = GetVariable(i);
    if (var->GetType() == type && sameName(var, name)) return var;
  }
  return nullptr;
}

// Checks the count of the first match only. With "Int A[2]" declared before "Int A[3]", asking for
// 3 gives null.
VAR_DESCRIPTOR* SETUP_SECTION::FindVarWithCount(int type, const char* name, int count) const {
  VAR_DESCRIPTOR* var = FindVar(type, name);
  return var && var->GetCount() == count ? var : nullptr;
}

bool SETUP_SECTION::HasElement(int type, const char* name, int index) const {
  VAR_DESCRIPTOR* var = FindVar(type, name);
  return var && var->IsValidIndex(index);
}

// Accepts null, so callers can pass the result of CreateVariable or Clone without checking it.
bool SETUP_SECTION::append(VAR_DESCRIPTOR* var) {
  if (!var) return false;
  if (variables_.push(var)) return true;
  delete var;
  return false;
}

bool SETUP_SECTION::AddVariable(int type, const char* name, int count) {
  return append(CreateVariable(type, name, count));
}

bool SETUP_SECTION::EnsureArray(int type, const char* name, int count) {
  if (!name || count == 0 || count > kMaxElements) return false;
  VAR_DESCRIPTOR* var = FindVar(type, name);
  // False here means the array is already there, unlike the single-value Ensure methods, which
  // return true for an existing value.
  if (var && var->GetCount() == count) return false;
  return AddVariable(type, name, count);
}

// Leaves an existing single value as it is: the value passed in is only a default for a new
// variable.
template <class V, class T>
bool SETUP_SECTION::ensure(int type, const char* name, const T& value) {
  VAR_DESCRIPTOR* found = FindVar(type, name);
  // An array of the name comes first in every lookup: a single value added
  // after it could never be reached.
  if (found) return found->GetCount() == -1;
  if (!AddVariable(type, name, -1)) return false;
  // Nothing matched before the addition, so for a non-null name this lookup reaches the variable
  // just added.
  return static_cast<V*>(FindVar(type, name))->Set(-1, value);
}

template <class V, class T>
bool SETUP_SECTION::get(int type, const char* name, T* out, int index) const {
  // The cast is unchecked: V must be the class that belongs to the type, a pairing the wrappers
  // below have to keep. The same holds for set and ensure.
  auto* var = static_cast<const V*>(FindVar(type, name));
  return var && var->Get(index, out);
}

template <class V, class T>
bool SETUP_SECTION::set(int type, const char* name, const T& value, int index) {
  auto* var = static_cast<V*>(FindVar(type, name));
  return var && var->Set(index, value);
}

// Each wrapper fixes one pair of descriptor class and type. VAR_TYPE_FILE has no such wrappers;
// those variables are reached through FindVar.
bool SETUP_SECTION::EnsureBool(const char* n, std::uint8_t v) { return ensure<VAR_DESCRIPTOR_BOOL>(VAR_TYPE_BOOL, n, v); }
bool SETUP_SECTION::EnsureInt(const char* n, std::int32_t v) { return ensure<VAR_DESCRIPTOR_INT>(VAR_TYPE_INT, n, v); }
bool SETUP_SECTION::EnsureFloat(const char* n, float v) { return ensure<VAR_DESCRIPTOR_FLOAT>(VAR_TYPE_FLOAT, n, v); }
bool SETUP_SECTION::EnsureARGB(const char* n, std::uint32_t v) { return ensure<VAR_DESCRIPTOR_ARGB>(VAR_TYPE_ARGB, n, v); }
bool SETUP_SECTION::EnsureText(const char* n, const char* v) { return ensure<VAR_DESCRIPTOR_TEXT>(VAR_TYPE_TEXT, n, v); }
bool SETUP_SECTION::EnsureR2DV(const char* n, const R2DV& v) { return ensure<VAR_DESCRIPTOR_R2DV>(VAR_TYPE_R2DV, n, v); }
bool SETUP_SECTION::EnsureR3DV(const char* n, const R3DV& v) { return ensure<VAR_DESCRIPTOR_R3DV>(VAR_TYPE_R3DV, n, v); }
bool SETUP_SECTION::EnsureRect(const char* n, const RECT& v) { return ensure<VAR_DESCRIPTOR_RECT>(VAR_TYPE_RECT, n, v); }

// There is no conversion between types: GetFloat does not find a variable declared as Int and
// returns false.
bool SETUP_SECTION::GetBool(const char* n, std::uint8_t* o, int i) const { return get<VAR_DESCRIPTOR_BOOL>(VAR_TYPE_BOOL, n, o, i); }
bool SETUP_SECTION::GetInt(const char* n, std::int32_t* o, int i) const { return get<VAR_DESCRIPTOR_INT>(VAR_TYPE_INT, n, o, i); }
bool SETUP_SECTION::GetFloat(const char* n, float* o, int i) const { return get<VAR_DESCRIPTOR_FLOAT>(VAR_TYPE_FLOAT, n, o, i); }
bool SETUP_SECTION::GetARGB(const char* n, std::uint32_t* o, int i) const { return get<VAR_DESCRIPTOR_ARGB>(VAR_TYPE_ARGB, n, o, i); }
bool SETUP_SECTION::GetText(const char* n, const char** o, int i) const { return get<VAR_DESCRIPTOR_TEXT>(VAR_TYPE_TEXT, n, o, i); }
bool SETUP_SECTION::GetR2DV(const char* n, R2DV* o, int i) const { return get<VAR_DESCRIPTOR_R2DV>(VAR_TYPE_R2DV, n, o, i); }
bool SETUP_SECTION::GetR3DV(const char* n, R3DV* o, int i) const { return get<VAR_DESCRIPTOR_R3DV>(VAR_TYPE_R3DV, n, o, i); }
bool SETUP_SECTION::GetRect(const char* n, RECT* o, int i) const { return get<VAR_DESCRIPTOR_RECT>(VAR_TYPE_RECT, n, o, i); }

// Set changes existing variables only and returns false for a missing one; Ensure or AddVariable
// has to create it first.
bool SETUP_SECTION::SetBool(const char* n, std::uint8_t v, int i) { return set<VAR_DESCRIPTOR_BOOL>(VAR_TYPE_BOOL, n, v, i); }
bool SETUP_SECTION::SetInt(const char* n, std::int32_t v, int i) { return set<VAR_DESCRIPTOR_INT>(VAR_TYPE_INT, n, v, i); }
bool SETUP_SECTION::SetFloat(const char* n, float v, int i) { return set<VAR_DESCRIPTOR_FLOAT>(VAR_TYPE_FLOAT, n, v, i); }
bool SETUP_SECTION::SetARGB(const char* n, std::uint32_t v, int i) { return set<VAR_DESCRIPTOR_ARGB>(VAR_TYPE_ARGB, n, v, i); }
bool SETUP_SECTION::SetText(const char* n, const char* v, int i) { return set<VAR_DESCRIPTOR_TEXT>(VAR_TYPE_TEXT, n, v, i); }
bool SETUP_SECTION::SetR2DV(const char* n, const R2DV& v, int i) { return set<VAR_DESCRIPTOR_R2DV>(VAR_TYPE_R2DV, n, v, i); }
bool SETUP_SECTION::SetR3DV(const char* n, const R3DV& v, int i) { return set<VAR_DESCRIPTOR_R3DV>(VAR_TYPE_R3DV, n, v, i); }
bool SETUP_SECTION::SetRect(const char* n, const RECT& v, int i) { return set<VAR_DESCRIPTOR_RECT>(VAR_TYPE_RECT, n, v, i); }

// Removes the first variable that matches in type, name and count. Unlike FindVarWithCount it
// looks past matches with another count, so it can remove an array that lookups by name do not
// reach.
bool SETUP_SECTION::RemoveVariable(int type, const char* name, int count) {
  for (int i = 0; i < variables_.count(); ++i) {
    VAR_DESCRIPTOR* var = GetVariable(i);
    if (var->GetType() == type && var->GetCount() == count && sameName(var, name)) {
      // Taken out of the array before it is deleted, so the section's destructor does not meet the
      // pointer again.
      variables_.removeAt(i);
      delete var;
      return true;
    }
  }
  return false;
}

bool SETUP_SECTION::CopyVariablesTo(SETUP_SECTION* other) const {
  // The other section owns the clones. They go behind its own variables without replacing them, so
  // where both hold an Int "A", lookups there still find the one it had before.
  for (int i = 0; i < variables_.count(); ++i) other->append(GetVariable(i)->Clone());
  return true;
}

}  // namespace gsf2
