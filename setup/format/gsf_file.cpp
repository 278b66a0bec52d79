/*
 * Answers typed questions about a setup item by walking its sections in entry order and stopping
 * at the first that succeeds, so the order of AddSection calls decides which section wins. The
 * getters with a byte order run the plain lookup first and then swap the output in place.
 * References to other items form a graph that may hold cycles; the recursive walks carry a depth
 * bound, and copying keeps a chain of the copies in progress. Changes to the identifying texts and
 * the unique id go to the observer after the new values are in place. Entries and references live
 * in vectors, so pointers handed out to them hold until the next addition.
 */
#include "setup/format/gsf_file.h"

#include <cstring>

#include "core/cstl/strings.h"
#include "core/vel/path.h"
#include "fs/drives/errors.h"
#include "fs/drives/system.h"
#include "setup/format/exporter_item_list.h"
#include "setup/format/setup_section.h"
#include "setup/format/system_root.h"

namespace gsf2 {

namespace {

// Sections take the output before the index, while walk and the public lookups take the index
// first.
template <class T>
using Getter = bool (SETUP_SECTION::*)(const char*, T*, int) const;

bool sameName(const char* a, const char* b) { return cstl::compareNoCase(a, b) == 0; }

// Reverses the bytes of each 32-bit part in place.
template <class T>
void reverseParts(T* value) {
  // The loop moves whole 4-byte parts; a size such as 6 would make its last copy run past the
  // value.
  static_assert(sizeof(T) % 4 == 0);
  auto* bytes = reinterpret_cast<unsigned char*>(value);
  for (std::size_t i = 0; i < sizeof(T); i += 4) {
    std::uint32_t part;
    // Going through memcpy lets the swap work on a struct of floats without reading it through a
    // pointer of another type.
    std::memcpy(&part, bytes + i, 4);
    // For example, 0x11223344 becomes 0x44332211; in a value of several parts the parts keep their
    // places.
    part = __builtin_bswap32(part);
    std::memcpy(bytes + i, &part, 4);
  }
}

// The swap does not depend on found: a caller's default of 1 comes back as 0x01000000 when the
// lookup fails with byte order 1. A caller that relies on defaults must therefore pass them
// already reversed.
template <class T>
bool inByteOrder(bool found, T* out, int byteOrder) {
  if (byteOrder == 1 && out) reverseParts(out);
  return found;
}

template <class T>
bool walk(const std::vector<GSF_SECTION_ENTRY>& entries, Getter<T> get, const char* name, int index, T* out) {
  // Refused here, before a section is handed the null pointer.
  if (!out) return false;
  for (const GSF_SECTION_ENTRY& e : entries)
    if (e.section && (e.section->*get)(name, out, index)) return true;
  return false;
}

// T may itself be a reference, such as const R2DV&, which lets walkSet pass a struct on without
// copying it.
template <class T>
using Setter = bool (SETUP_SECTION::*)(const char*, T, int);

// The value lands in the first section that holds the variable.
template <class T>
bool walkSet(const std::vector<GSF_SECTION_ENTRY>& entries, Setter<T> set, const char* name, int index, T value) {
  for (const GSF_SECTION_ENTRY& e : entries)
    if (e.section && (e.section->*set)(name, value, index)) return true;
  return false;
}

}  // namespace

// Deletes the sections whose entries are marked owned and leaves borrowed ones alone. Referenced
// items and children are not deleted here.
GSF_FILE::~GSF_FILE() {
  for (const GSF_SECTION_ENTRY& e : sections_)
    if (e.owned) delete e.section;
}

void GSF_FILE::changed() const {
  // The observer is optional; an item without one changes silently.
  if (observer_) observer_->Changed();
}

void GSF_FILE::SetName(const char* name) {
  cstl::copyStringBounded(name_, name ? name : "", sizeof name_);
  changed();
}

// Both texts are written before the one notification, so the observer does not see a new name
// paired with the old output.
void GSF_FILE::SetNameAndOutput(const char* name, const char* output) {
  cstl::copyStringBounded(name_, name ? name : "", sizeof name_);
  cstl::copyStringBounded(output_, output ? output : "", sizeof output_);
  changed();
}

void GSF_FILE::SetSection(const char* section) {
  cstl::copyStringBounded(section_, section ? section : "", sizeof section_);
  changed();
}

void GSF_FILE::SetPath(const char* path) {
  cstl::copyStringBounded(path_, path ? path : "", sizeof path_);
  changed();
}

void GSF_FILE::SetUniqueId(std::int32_t id) {
  uniqueId_ = id;
  changed();
}

// The label is not part of the item's identity, so the observer is not told.
void GSF_FILE::SetLabel(const char* label) { cstl::copyStringBounded(label_, label ? label : "", sizeof label_); }

void GSF_FILE::RaiseHighestValue(std::int32_t value) {
  // Zero stands for "nothing set yet", which lets a negative first value in: from 0, -5 is stored,
  // then -7 is ignored and 3 replaces it.
  if (value > highest_ || highest_ == 0) highest_ = value;
}

bool GSF_FILE::AddSection(SETUP_SECTION* section, bool inherited, bool owned) {
  if (!section) return false;
  sections_.push_back({section, static_cast<std::uint8_t>(inherited), static_cast<std::uint8_t>(owned)});
  return true;
}

// Repeated references are kept: adding the same target twice makes two entries and raises its
// count by two.
bool GSF_FILE::AddReference(GSF_FILE* target, std::int32_t flag, std::int32_t kind, const char* name) {
  if (!target || target == this) return false;
  // The fields are in the struct's order, kind first and flag last, which differs from the
  // parameter order; both are 32-bit integers, so swapping them would still compile.
  GSF_REFERENCE r{kind, target, {}, flag};
  cstl::copyStringBounded(r.name, name ? name : "", sizeof r.name);
  references_.push_back(r);
  ++target->referenced_;
  return true;
}

bool GSF_FILE::AddChild(GSF_FILE* child) {
  if (!child) return false;
  children_.push_back(child);
  return true;
}

// A single byte has no byte order, so there is no swapping variant; reverseParts would not compile
// for this size.
bool GSF_FILE::GetBool(const char* name, int index, std::uint8_t* out) const {
  return walk<std::uint8_t>(sections_, &SETUP_SECTION::GetBool, name, index, out);
}
bool GSF_FILE::SetBool(const char* name, std::uint8_t value, int index) {
  return walkSet<std::uint8_t>(sections_, &SETUP_SECTION::SetBool, name, index, value);
}
bool GSF_FILE::SetInt(const char* name, std::int32_t value, int index) {
  return walkSet<std::int32_t>(sections_, &SETUP_SECTION::SetInt, name, index, value);
}
bool GSF_FILE::SetFloat(const char* name, float value, int index) {
  return walkSet<float>(sections_, &SETUP_SECTION::SetFloat, name, index, value);
}
bool GSF_FILE::SetARGB(const char* name, std::uint32_t value, int index) {
  return walkSet<std::uint32_t>(sections_, &SETUP_SECTION::SetARGB, name, index, value);
}
bool GSF_FILE::SetText(const char* name, const char* value, int index) {
  return walkSet<const char*>(sections_, &SETUP_SECTION::SetText, name, index, value);
}
bool GSF_FILE::SetR2DV(const char* name, const R2DV& value, int index) {
  return walkSet<const R2DV&>(sections_, &SETUP_SECTION::SetR2DV, name, index, value);
}
bool GSF_FILE::SetR3DV(const char* name, const R3DV& value, int index) {
  return walkSet<const R3DV&>(sections_, &SETUP_SECTION::SetR3DV, name, index, value);
}
bool GSF_FILE::SetRect(const char* name, const RECT& value, int index) {
  return walkSet<const RECT&>(sections_, &SETUP_SECTION::SetRect, name, index, value);
}

bool GSF_FILE::LookupInt(const char* name, int index, std::int32_t* out) const {
  return walk<std::int32_t>(sections_, &SETUP_SECTION::GetInt, name, index, out);
}
bool GSF_FILE::LookupFloat(const char* name, int index, float* out) const {
  return walk<float>(sections_, &SETUP_SECTION::GetFloat, name, index, out);
}
bool GSF_FILE::LookupARGB(const char* name, int index, std::uint32_t* out) const {
  return walk<std::uint32_t>(sections_, &SETUP_SECTION::GetARGB, name, index, out);
}
bool GSF_FILE::LookupR2DV(const char* name, int index, R2DV* out) const {
  return walk<R2DV>(sections_, &SETUP_SECTION::GetR2DV, name, index, out);
}
bool GSF_FILE::LookupR3DV(const char* name, int index, R3DV* out) const {
  return walk<R3DV>(sections_, &SETUP_SECTION::GetR3DV, name, index, out);
}
bool GSF_FILE::LookupRect(const char* name, int index, RECT* out) const {
  return walk<RECT>(sections_, &SETUP_SECTION::GetRect, name, index, out);
}
bool GSF_FILE::GetText(const char* name, int index, const char** out) const {
  return walk<const char*>(sections_, &SETUP_SECTION::GetText, name, index, out);
}
// Text is returned as a pointer, which must not be byte-swapped, so the last argument has no
// effect.
bool GSF_FILE::GetText(const char* name, int index, const char** out, int) const { return GetText(name, index, out); }

// The lookup is an argument of inByteOrder and so has finished before the swap touches the output.
bool GSF_FILE::GetInt(const char* name, int index, std::int32_t* out, int byteOrder) const {
  return inByteOrder(LookupInt(name, index, out), out, byteOrder);
}
bool GSF_FILE::GetFloat(const char* name, int index, float* out, int byteOrder) const {
  return inByteOrder(LookupFloat(name, index, out), out, byteOrder);
}
bool GSF_FILE::GetARGB(const char* name, int index, std::uint32_t* out, int byteOrder) const {
  return inByteOrder(LookupARGB(name, index, out), out, byteOrder);
}
bool GSF_FILE::GetR2DV(const char* name, int index, R2DV* out, int byteOrder) const {
  return inByteOrder(LookupR2DV(name, index, out), out, byteOrder);
}
bool GSF_FILE::GetR3DV(const char* name, int index, R3DV* out, int byteOrder) const {
  return inByteOrder(LookupR3DV(name, index, out), out, byteOrder);
}
bool GSF_FILE::GetRect(const char* name, int index, RECT* out, int byteOrder) const {
  return inByteOrder(LookupRect(name, index, out), out, byteOrder);
}

const GSF_SECTION_ENTRY* GSF_FILE::FindSectionOf(const char* name, int type, int index) const {
  for (const GSF_SECTION_ENTRY& e : sections_)
    if (e.section && e.section->HasElement(type, name, index)) return &e;
  return nullptr;
}

// The inherited output keeps the caller's value when the position is out of range.
SETUP_SECTION* GSF_FILE::GetSectionAt(int position, std::uint8_t* inherited) const {
  const GSF_SECTION_ENTRY* e = GetSectionEntry(position);
  if (!e) return nullptr;
  if (inherited) *inherited = e->inherited;
  return e->section;
}

const GSF_SECTION_ENTRY* GSF_FILE::GetSectionEntry(int position) const {
  if (position < 0 || position >= GetSectionCount()) return nullptr;
  return &sections_[position];
}

// A name held by two sections is counted in both, unlike in the lookups, where the first section
// hides the later ones. The info is left untouched on failure.
bool GSF_FILE::GetVariableInfo(int n, GSF_VARIABLE_INFO* info) const {
  if (n < 0 || !info) return false;
  for (const GSF_SECTION_ENTRY& e : sections_) {
    if (!e.section) continue;
    if (n >= e.section->GetVariableCount()) {
      // Makes n relative to the next section: with sections of 3 and 2 variables, n = 4 becomes 1,
      // the second variable of the second section.
      n -= e.section->GetVariableCount();
      continue;
    }
    const VAR_DESCRIPTOR* var = e.section->GetVariable(n);
    *info = {var->GetType(), var->GetCount(), {}, 0, static_cast<std::uint8_t>(var->HasNoValue())};
    cstl::copyStringBounded(info->name, var->GetName(), sizeof info->name);
    return true;
  }
  return false;
}

bool GSF_FILE::FindFile(const char* base, char* destination, const char* name) const {
  const char* path = nullptr;
  // GetText can succeed and still give a null string, hence the separate test of path before it is
  // resolved.
  return GetText(name, -1, &path) && path && ResolvePath(base, destination, this, path);
}

int GSF_FILE::CountReferences(const char* itemName) const {
  int count = 0;
  for (const GSF_REFERENCE& r : references_)
    if (!itemName || sameName(r.item->GetName(), itemName)) ++count;
  return count;
}

const GSF_REFERENCE* GSF_FILE::GetReference(int n) const {
  if (n < 0 || n >= static_cast<int>(references_.size())) return nullptr;
  return &references_[n];
}

const GSF_REFERENCE* GSF_FILE::FindReference(const char* itemName, const char* referenceName) const {
  // The search starts after the position, so -1 makes it begin at entry 0.
  int position = -1;
  return FindNextReference(itemName, &position, referenceName);
}

// To visit every match, start the position at -1 and call until null comes back; a failed search
// leaves the position as it was.
const GSF_REFERENCE* GSF_FILE::FindNextReference(const char* itemName, int* position, const char* referenceName) const {
  if (!itemName || !position) return nullptr;
  // Anything below -1 also starts at entry 0; a position of 4 resumes at 5.
  for (int i = *position < -1 ? 0 : *position + 1; i < static_cast<int>(references_.size()); ++i) {
    const GSF_REFERENCE& r = references_[i];
    if (!sameName(r.item->GetName(), itemName) || (referenceName && !sameName(r.name, referenceName))) continue;
    *position = i;
    return &r;
  }
  return nullptr;
}

// Compares pointers, not names, and looks at direct references without following them further.
bool GSF_FILE::References(const GSF_FILE* item) const {
  for (const GSF_REFERENCE& r : references_)
    if (r.item == item) return true;
  return false;
}

GSF_FILE* GSF_FILE::GetChild(int position) const {
  if (position < 0 || position >= static_cast<int>(children_.size())) return nullptr;
  return children_[position];
}

std::int32_t GSF_FILE::GetReferenceMode(bool deep) const { return referenceMode(deep, 0); }

// The item's own mode is not consulted. A mode still at its initial -1 differs from 2 and is
// therefore returned as an answer.
std::int32_t GSF_FILE::referenceMode(bool deep, int depth) const {
  // Past the bound the graph is taken for a cycle.
  if (depth > kMaxReferenceDepth) return 2;
  // Direct references are all asked before going deeper, so a near answer beats a far one. If the
  // item references B (mode 2) and then C (mode 1), the result is 1, even if B references an item
  // of mode 0.
  for (const GSF_REFERENCE& r : references_)
    if (r.item->mode_ != 2) return r.item->mode_;
  if (!deep) return 2;
  for (const GSF_REFERENCE& r : references_)
    if (std::int32_t mode = r.item->referenceMode(true, depth + 1); mode != 2) return mode;
  return 2;
}

int GSF_FILE::FlaggedReferenceDepth(int depth, std::int32_t flag) const {
  if (depth > kMaxReferenceDepth) return 0;
  // The low eight bits alone count as the flag, so 0x100 is unset. Since callers start at depth 0
  // or more, a hit is at least 1 and cannot be mistaken for the 0 that means none.
  if (flag & 0xFF) return depth + 1;
  for (const GSF_REFERENCE& r : references_)
    if (int found = r.item->FlaggedReferenceDepth(depth + 1, r.flag)) return found;
  return 0;
}

// Covers the references below this item; the flag on the reference leading to it is unknown here,
// so copyInto tests that one itself.
bool GSF_FILE::reachesFlagged() const {
  for (const GSF_REFERENCE& r : references_)
    if (r.item->FlaggedReferenceDepth(1, r.flag) != 0) return true;
  return false;
}

// An item whose copy is being made, with that copy: a reference back to it
// takes the copy, whatever key the copy was filed under.
struct GSF_FILE::Copying {
  const GSF_FILE* source;
  GSF_FILE* copy;
};

GSF_FILE* GSF_FILE::CopyInto(SYSTEM_ROOT* other, std::int32_t id) const {
  if (!other) return nullptr;
  std::vector<Copying> chain;
  return copyInto(other, id, &chain);
}

// Fills the copy, then settles each reference in turn: an item the other system already has, a
// copy still in progress, the original item, or a new recursive copy made with the same id.
GSF_FILE* GSF_FILE::copyInto(SYSTEM_ROOT* other, std::int32_t id, std::vector<Copying>* chain) const {
  // Filed before the references are followed, so a cycle finds it.
  GSF_FILE* copy = other->NewItem(nullptr);
  if (!copy) return nullptr;
  // Identity goes through the setters so that an observer on the new item learns of it. Label,
  // stamp, state, mode, text section and children are not carried over.
  copy->SetNameAndOutput(name_, output_);
  copy->SetSection(section_);
  copy->SetPath(path_);
  // Just a no-share item takes the caller's id; another copy keeps the id it got from NewItem.
  if (deepNoShare_) {
    copy->SetDeepNoShare(true);
    copy->SetUniqueId(id);
  }
  for (const GSF_SECTION_ENTRY& e : sections_) {
    if (!e.section) break;
    // Added as not owned, because the sections stay with whoever owns them now; two owners would
    // delete them twice. They must outlive the copy.
    copy->AddSection(e.section, e.inherited != 0, false);
  }
  // The chain holds the items from the starting one down to this one, so the push must be matched
  // by the pop after the loop.
  chain->push_back({this, copy});
  for (const GSF_REFERENCE& r : references_) {
    const GSF_FILE* target = r.item;
    bool flagged = (r.flag & 0xFF) != 0;
    // A flagged reference looks for its target under the caller's id, so it does not settle for an
    // item filed under 0.
    GSF_FILE* found = other->GetItemList().Find(target->name_, target->path_, target->section_, target->output_,
                                                flagged ? id : 0);
    for (const Copying& c : *chain)
      if (!found && c.source == target) found = c.copy;
    // If this item references B unflagged and B has a flagged reference to C, B must be copied
    // too, or the copy would reach the old C through the old B.
    if (!found && !flagged && !target->reachesFlagged()) {
      // Keeps pointing at the item of this system.
      copy->references_.push_back(r);
      continue;
    }
    if (!found) found = target->copyInto(other, id, chain);
    // When the nested copy could not be made, its reference is left out and the remaining ones are
    // still handled.
    if (found) copy->AddReference(found, r.flag, r.kind, r.name);
  }
  chain->pop_back();
  return copy;
}

// The destination must have room for kPathCapacity characters. It is emptied first, but when the
// file does not exist it still holds the resolved path although the result is false.
bool ResolvePath(const char* base, char* destination, const GSF_FILE* item, const char* path) {
  if (!destination || !path) return false;
  destination[0] = 0;
  if (vel::path::hasDriveLetter(path) || vel::path::isSeparator(path[0])) {
    // Measured before the unbounded strcpy; a length equal to the capacity is refused too, as the
    // terminator would not fit.
    if (strnlen(path, kPathCapacity) >= static_cast<std::size_t>(kPathCapacity)) return false;
    std::strcpy(destination, path);
  } else {
    char folder[kPathCapacity] = {};
    if (base && base[0]) {
      cstl::copyStringBounded(folder, base, sizeof folder);
    } else if (item) {
      // Both arrays are kPathCapacity long, so the whole buffer is copied, terminator included.
      std::memcpy(folder, item->GetPath(), sizeof folder);
      // The item's path names a file, so its last component is cut to get the folder. When that
      // fails, the folder is emptied and the path is combined with none.
      if (!vel::path::cutLastComponent(folder)) folder[0] = 0;
    }
    if (!vel::path::combine(destination, folder[0] ? folder : nullptr, path)) return false;
  }
  return fs::System::IsFileExist(destination) == fs::FS_ERROR_NONE;
}

}  // namespace gsf2
