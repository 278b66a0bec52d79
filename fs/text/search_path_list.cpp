/*
 * Resolves file names against a fixed array of owned path strings, where a null slot is a free
 * one. Add takes the lowest free slot, so a path added after a Remove can land ahead of older
 * ones, and slot order is the order FindFile searches. Copying, destruction and RemovePath release
 * strings through Remove, which nulls the slot it frees.
 */
#include "fs/text/search_path_list.h"

#include <cstring>

#include "core/cstl/strings.h"
#include "core/vel/path.h"
#include "datacompile/block/block.h"
#include "fs/drives/errors.h"
#include "fs/drives/system.h"

namespace fs {

// The member initializer has nulled the slots by now, so the clear() inside the assignment meets
// no stray pointers.
SEARCH_PATH_LIST::SEARCH_PATH_LIST(const SEARCH_PATH_LIST& other) { *this = other; }

SEARCH_PATH_LIST& SEARCH_PATH_LIST::operator=(const SEARCH_PATH_LIST& other) {
  if (this == &other) return *this;
  clear();
  // Paths keep their slot numbers, holes included, because operator== compares slot by slot.
  for (int i = 0; i < kSlots; ++i)
    if (other.slots_[i]) slots_[i] = datacompile::copyString(other.slots_[i]);
  return *this;
}

SEARCH_PATH_LIST::~SEARCH_PATH_LIST() { clear(); }

void SEARCH_PATH_LIST::clear() {
  for (int i = 0; i < kSlots; ++i) Remove(i);
}

int SEARCH_PATH_LIST::Add(const char* path) {
  if (!path) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (slots_[i]) continue;
    slots_[i] = datacompile::copyString(path);
    return slots_[i] ? i : -1;
  }
  return -1;
}

// An index in range succeeds even when its slot is already empty.
bool SEARCH_PATH_LIST::Remove(int index) {
  if (index < 0 || index >= kSlots) return false;
  datacompile::freeBlock(slots_[index]);
  slots_[index] = nullptr;
  return true;
}

bool SEARCH_PATH_LIST::RemovePath(const char* path) {
  int index = Find(path);
  return index >= 0 && Remove(index);
}

int SEARCH_PATH_LIST::Find(const char* path) const {
  if (!path) return -1;
  for (int i = 0; i < kSlots; ++i)
    if (slots_[i] && cstl::compareNoCase(slots_[i], path) == 0) return i;
  return -1;
}

const char* SEARCH_PATH_LIST::GetAt(int n) const {
  // n drops only at filled slots: with slots 0 and 2 filled, GetAt(1) passes the hole and returns
  // slot 2.
  for (int i = 0; i < kSlots; ++i)
    if (slots_[i] && n-- == 0) return slots_[i];
  return nullptr;
}

int SEARCH_PATH_LIST::Count() const {
  int count = 0;
  for (char* slot : slots_) count += slot != nullptr;
  return count;
}

bool SEARCH_PATH_LIST::FindFile(char* out, const char* name, bool tryNameItself) const {
  if (!out || !name) return false;
  for (char* slot : slots_) {
    // A folder of 259 characters still fits candidate with its terminator; a longer one is skipped
    // and the search goes on.
    if (!slot || std::strlen(slot) >= kPathCapacity) continue;
    char candidate[kPathCapacity];
    std::strcpy(candidate, slot);
    if (vel::path::append(candidate, name) && System::IsFileExist(candidate) == FS_ERROR_NONE) {
      std::strcpy(out, candidate);
      return true;
    }
  }
  if (tryNameItself && std::strlen(name) < kPathCapacity && System::IsFileExist(name) == FS_ERROR_NONE) {
    std::strcpy(out, name);
    return true;
  }
  return false;
}

bool SEARCH_PATH_LIST::operator==(const SEARCH_PATH_LIST& other) const {
  for (int i = 0; i < kSlots; ++i) {
    // Past this test both slots are filled or both empty, so strcmp gets no null. Letter case
    // counts here, though Find ignores it.
    if (!slots_[i] != !other.slots_[i]) return false;
    if (slots_[i] && std::strcmp(slots_[i], other.slots_[i]) != 0) return false;
  }
  return true;
}

}  // namespace fs
