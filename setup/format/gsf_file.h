#pragma once

#include <cstdint>
#include <vector>

#include "setup/format/exporter_item_visitor.h"
#include "setup/format/var_descriptor.h"

namespace gsf2 {

class GSF_FILE;
class SETUP_SECTION;
class SYSTEM_ROOT;
class TEXT_SECTION;

// A reference of one item to another.
struct GSF_REFERENCE {
  std::int32_t kind;
  GSF_FILE* item;
  char name[kNameCapacity];
  std::int32_t flag;
};

// A Setup section that makes up an item's variables.
struct GSF_SECTION_ENTRY {
  SETUP_SECTION* section;
  // The section came through an include.
  std::uint8_t inherited;
  // The item destroys the section with the entry.
  std::uint8_t owned;
};

// What GetVariableInfo tells of a variable.
struct GSF_VARIABLE_INFO {
  std::int32_t type;
  std::int32_t count;
  char name[kNameCapacity];
  std::uint8_t flag;
  std::uint8_t noValue;
};

// One loaded setup item: its Setup sections in search order, its references
// and the items made under it. Code asks it for values by type and name; the
// first section that has the element answers.
class GSF_FILE {
 public:
  GSF_FILE() = default;
  GSF_FILE(const GSF_FILE&) = delete;
  GSF_FILE& operator=(const GSF_FILE&) = delete;
  ~GSF_FILE();

  // The loader's states.
  static constexpr std::int32_t kNew = 0;
  static constexpr std::int32_t kLoading = 1;
  static constexpr std::int32_t kLoaded = 2;

  // The name, section, output, source file (the path) and unique id identify
  // the item: their setters tell the observer. Texts are cut to fit.
  const char* GetName() const { return name_; }
  const char* GetPath() const { return path_; }
  const char* GetSection() const { return section_; }
  const char* GetOutput() const { return output_; }
  std::int32_t GetUniqueId() const { return uniqueId_; }
  void SetName(const char* name);
  void SetNameAndOutput(const char* name, const char* output);
  void SetSection(const char* section);
  void SetPath(const char* path);
  void SetUniqueId(std::int32_t id);
  void SetObserver(EXPORTER_ITEM_VISITOR* observer) { observer_ = observer; }

  const char* GetLabel() const { return label_; }
  void SetLabel(const char* label);
  std::uint64_t GetStamp() const { return stamp_; }
  void SetStamp(std::uint64_t stamp) { stamp_ = stamp; }
  std::int32_t GetHighestValue() const { return highest_; }
  // Raised to value when that is higher or nothing was set yet.
  void RaiseHighestValue(std::int32_t value);
  std::int32_t GetState() const { return state_; }
  void SetState(std::int32_t state) { state_ = state; }
  bool IsDeepNoShare() const { return deepNoShare_ != 0; }
  void SetDeepNoShare(bool on) { deepNoShare_ = on ? 1 : 0; }
  // How many references point at this item.
  std::int32_t GetReferencedCount() const { return referenced_; }
  // The document's ".Text" section of the item's section name, or null.
  TEXT_SECTION* GetTextSection() const { return textSection_; }
  void SetTextSection(TEXT_SECTION* section) { textSection_ = section; }
  // Left to whoever loads the item; -1 at first. GetReferenceMode compares it with 2.
  std::int32_t GetMode() const { return mode_; }
  void SetMode(std::int32_t mode) { mode_ = mode; }

  // Appends a section entry; false for a null section or no memory.
  bool AddSection(SETUP_SECTION* section, bool inherited, bool owned);
  // Refuses a null target and the item itself; counts the reference on the target.
  bool AddReference(GSF_FILE* target, std::int32_t flag, std::int32_t kind, const char* name);
  bool AddChild(GSF_FILE* child);
  int GetChildCount() const { return static_cast<int>(children_.size()); }

  // Index -1 for a single value, 0 to count-1 for an element. The output
  // keeps the caller's value when no section answers.
  bool LookupInt(const char* name, int index, std::int32_t* out) const;
  bool LookupFloat(const char* name, int index, float* out) const;
  bool LookupARGB(const char* name, int index, std::uint32_t* out) const;
  bool LookupR2DV(const char* name, int index, R2DV* out) const;
  bool LookupR3DV(const char* name, int index, R3DV* out) const;
  bool LookupRect(const char* name, int index, RECT* out) const;
  bool GetBool(const char* name, int index, std::uint8_t* out) const;
  // Each sets the variable of its type in the first section that holds it;
  // false when none does.
  bool SetBool(const char* name, std::uint8_t value, int index);
  bool SetInt(const char* name, std::int32_t value, int index);
  bool SetFloat(const char* name, float value, int index);
  bool SetARGB(const char* name, std::uint32_t value, int index);
  bool SetText(const char* name, const char* value, int index);
  bool SetR2DV(const char* name, const R2DV& value, int index);
  bool SetR3DV(const char* name, const R3DV& value, int index);
  bool SetRect(const char* name, const RECT& value, int index);
  // The section's own string (null when the element holds none).
  bool GetText(const char* name, int index, const char** out) const;
  bool GetText(const char* name, int index, const char** out, int ignored) const;
  // The lookups; byte order 1 then reverses the bytes of every 32-bit part
  // of the output, found or not.
  bool GetInt(const char* name, int index, std::int32_t* out, int byteOrder) const;
  bool GetFloat(const char* name, int index, float* out, int byteOrder) const;
  bool GetARGB(const char* name, int index, std::uint32_t* out, int byteOrder) const;
  bool GetR2DV(const char* name, int index, R2DV* out, int byteOrder) const;
  bool GetR3DV(const char* name, int index, R3DV* out, int byteOrder) const;
  bool GetRect(const char* name, int index, RECT* out, int byteOrder) const;

  const GSF_SECTION_ENTRY* FindSectionOf(const char* name, int type, int index) const;
  // The section at the position, its inherited flag into the output.
  SETUP_SECTION* GetSectionAt(int position, std::uint8_t* inherited) const;
  const GSF_SECTION_ENTRY* GetSectionEntry(int position) const;
  int GetSectionCount() const { return static_cast<int>(sections_.size()); }
  // The n-th variable across the sections in entry order.
  bool GetVariableInfo(int n, GSF_VARIABLE_INFO* info) const;
  // The single text variable of that name resolved as a path (ResolvePath).
  bool FindFile(const char* base, char* destination, const char* name) const;

  // References whose item has that name; any name when null.
  int CountReferences(const char* itemName) const;
  const GSF_REFERENCE* GetReference(int n) const;
  // The first reference to an item of that name and, when given, of that
  // reference name; null for a null item name.
  const GSF_REFERENCE* FindReference(const char* itemName, const char* referenceName) const;
  // The same after *position, which moves to the match.
  const GSF_REFERENCE* FindNextReference(const char* itemName, int* position, const char* referenceName) const;
  bool References(const GSF_FILE* item) const;
  GSF_FILE* GetChild(int position) const;

  // How deep the reference graph is followed before it counts as a cycle.
  static constexpr int kMaxReferenceDepth = 1000;
  // The mode of the first referenced item whose mode is not 2; with deep set
  // the same asked of each referenced item in turn; 2 when every answer is 2
  // or the graph is deeper than kMaxReferenceDepth.
  std::int32_t GetReferenceMode(bool deep) const;
  // 0 past kMaxReferenceDepth; depth + 1 when the flag is set; else the first
  // non-zero answer of the referenced items, asked one deeper with their
  // references' flags.
  int FlaggedReferenceDepth(int depth, std::int32_t flag) const;
  // A copy of the item in the other system, with the part of its reference
  // graph that flagged (no-share) references reach; null when it cannot be
  // made. The copy shares this item's sections.
  GSF_FILE* CopyInto(SYSTEM_ROOT* other, std::int32_t id) const;

 private:
  struct Copying;

  void changed() const;
  std::int32_t referenceMode(bool deep, int depth) const;
  bool reachesFlagged() const;
  GSF_FILE* copyInto(SYSTEM_ROOT* other, std::int32_t id, std::vector<Copying>* chain) const;

  char name_[kNameCapacity] = {};
  char section_[kNameCapacity] = {};
  char output_[kPathCapacity] = {};
  char label_[kNameCapacity] = {};
  EXPORTER_ITEM_VISITOR* observer_ = nullptr;
  std::vector<GSF_REFERENCE> references_;
  std::vector<GSF_SECTION_ENTRY> sections_;
  TEXT_SECTION* textSection_ = nullptr;
  char path_[kPathCapacity] = {};
  std::int32_t state_ = kNew;
  std::int32_t referenced_ = 0;
  std::int32_t mode_ = -1;
  std::uint64_t stamp_ = 0;
  std::vector<GSF_FILE*> children_;
  std::int32_t highest_ = 0;
  std::int32_t uniqueId_ = 0;
  std::uint8_t deepNoShare_ = 0;
};

// A path with a drive letter or an absolute one as it is; else joined to the
// base folder, or without one to the folder of the item's file. True when
// the result fits kPathCapacity and the file exists.
bool ResolvePath(const char* base, char* destination, const GSF_FILE* item, const char* path);

}  // namespace gsf2
