#pragma once

#include <cstdint>

#include "core/cstl/ptr_array.h"
#include "setup/format/gsf_section.h"
#include "setup/format/var_descriptor.h"

namespace gsf2 {

// A ".Setup" section: typed variables in declaration order. Names may repeat;
// every lookup takes the first match, comparing names and type words without
// regard to ASCII case.
class SETUP_SECTION : public GSF_SECTION {
 public:
  SETUP_SECTION(GSF_OWNER* owner, const char* name, fs::FILE_TEXT_READER* reader);
  ~SETUP_SECTION() override;

  // The body after the keyword "Setup" up to ".End"; null after a failure,
  // which the reader has reported.
  static SETUP_SECTION* Read(GSF_OWNER* owner, fs::FILE_TEXT_READER* reader);

  int GetKind() const override { return GSF_SECTION_SETUP; }
  bool Write(fs::FILE_TEXT_WRITER* writer) override;

  VAR_DESCRIPTOR* FindVar(int type, const char* name) const;
  VAR_DESCRIPTOR* FindVarWithCount(int type, const char* name, int count) const;
  bool HasElement(int type, const char* name, int index) const;
  int GetVariableCount() const { return variables_.count(); }
  VAR_DESCRIPTOR* GetVariable(int position) const;

  // Appends an empty variable, whatever the section already holds.
  bool AddVariable(int type, const char* name, int count);
  // Adds the array unless one of that name, kind and count exists.
  bool EnsureArray(int type, const char* name, int count);
  // True when a single value of that name and kind exists or was added and
  // set to the default; false beside an array of that name and kind.
  bool EnsureBool(const char* name, std::uint8_t value);
  bool EnsureInt(const char* name, std::int32_t value);
  bool EnsureFloat(const char* name, float value);
  bool EnsureARGB(const char* name, std::uint32_t value);
  bool EnsureText(const char* name, const char* value);
  bool EnsureR2DV(const char* name, const R2DV& value);
  bool EnsureR3DV(const char* name, const R3DV& value);
  bool EnsureRect(const char* name, const RECT& value);

  bool GetBool(const char* name, std::uint8_t* out, int index) const;
  bool GetInt(const char* name, std::int32_t* out, int index) const;
  bool GetFloat(const char* name, float* out, int index) const;
  bool GetARGB(const char* name, std::uint32_t* out, int index) const;
  // The stored string itself.
  bool GetText(const char* name, const char** out, int index) const;
  bool GetR2DV(const char* name, R2DV* out, int index) const;
  bool GetR3DV(const char* name, R3DV* out, int index) const;
  bool GetRect(const char* name, RECT* out, int index) const;

  bool SetBool(const char* name, std::uint8_t value, int index);
  bool SetInt(const char* name, std::int32_t value, int index);
  bool SetFloat(const char* name, float value, int index);
  bool SetARGB(const char* name, std::uint32_t value, int index);
  bool SetText(const char* name, const char* value, int index);
  bool SetR2DV(const char* name, const R2DV& value, int index);
  bool SetR3DV(const char* name, const R3DV& value, int index);
  bool SetRect(const char* name, const RECT& value, int index);

  bool RemoveVariable(int type, const char* name, int count);
  // Appends a clone of each variable to the other section.
  bool CopyVariablesTo(SETUP_SECTION* other) const;

 private:
  // Takes the variable; destroys it when the array cannot grow.
  bool append(VAR_DESCRIPTOR* var);
  template <class V, class T>
  bool get(int type, const char* name, T* out, int index) const;
  template <class V, class T>
  bool set(int type, const char* name, const T& value, int index);
  template <class V, class T>
  bool ensure(int type, const char* name, const T& value);
  bool readVariable(fs::FILE_TEXT_READER* reader);

  cstl::PtrArray variables_;
};

}  // namespace gsf2
