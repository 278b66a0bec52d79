#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fs {

// One macro. A compiled body stands for its replacement text, each parameter
// replaced by the byte 0x01 and its number (1 to 20); #parameter is that
// marker between double quotes.
struct TEXT_MACRO {
  static constexpr int kNameCapacity = 64;
  static constexpr int kMaxArguments = 20;
  static constexpr char kArgumentMarker = 0x01;

  char name[kNameCapacity];
  std::int32_t argumentCount;  // -1 object-like
  char* body;                  // null for a macro without value
};

// The macros of a preprocessing reader, in definition order. Names compare
// exactly; a name that does not fit a record is refused.
class TEXT_MACRO_TABLE {
 public:
  TEXT_MACRO_TABLE() = default;
  TEXT_MACRO_TABLE(const TEXT_MACRO_TABLE& other);
  TEXT_MACRO_TABLE& operator=(const TEXT_MACRO_TABLE& other);
  ~TEXT_MACRO_TABLE();

  // Redefinition replaces in place and keeps the record's position.
  bool Define(const char* name, const char* body, std::int32_t argumentCount);
  bool Undefine(const char* name);
  bool IsDefined(const char* name) const { return Find(name) >= 0; }
  // The body, "" for a macro without value, null when absent.
  const char* Lookup(const char* name, std::int32_t* argumentCount) const;
  const TEXT_MACRO* GetMacroRecord(int index) const;
  const TEXT_MACRO* GetMacro(int index, std::int32_t* argumentCount, const char** body) const;
  int Count() const { return static_cast<int>(macros_.size()); }
  // The index of the macro of that name (length characters of it), or -1.
  int Find(const char* name) const;
  int Find(const char* name, std::size_t length) const;

 private:
  void clear();

  std::vector<TEXT_MACRO> macros_;
};

}  // namespace fs
