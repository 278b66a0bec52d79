#include "online/saveload/save_data_storage.h"

#include <cstring>
#include <new>

#include "core/mem/allocation.h"
#include "core/mem/code_address.h"

namespace saveload {

namespace {

SaveDataEntry gEmptyEntry{};

void* nextBuffer(const SaveDataEntry& entry) {
  return entry.bufferCount < 2 ? entry.buffers[0] : entry.buffers[(entry.currentIndex + 1) % entry.bufferCount];
}

void freeBlock(void* block) {
  if (block) mem::deallocate(block, mem::systemDefaultPool(), mem::ownCodeAddress(), mem::kKindArray);
}

}  // namespace

SaveDataStorage::SaveDataStorage(std::int32_t activeKey, std::int32_t value) : activeKey_(activeKey), value_(value) {}

SaveDataStorage::~SaveDataStorage() {
  SaveDataEntry* entry = head_;
  while (entry) {
    SaveDataEntry* next = entry->next;
    if (!entry->external)
      for (std::uint32_t i = 0; i < entry->bufferCount; ++i) freeBlock(entry->buffers[i]);
    mem::deallocate(entry, mem::systemDefaultPool(), mem::ownCodeAddress(), mem::kKindObject);
    entry = next;
  }
}

std::int32_t SaveDataStorage::getValue() const { return value_; }

bool SaveDataStorage::isActive(const SaveDataEntry& entry) const {
  return entry.key == kEveryKey || entry.key == activeKey_;
}

void* SaveDataStorage::allocateGuarded(std::uint32_t size) {
  auto* block = static_cast<unsigned char*>(mem::allocateArray(std::size_t{size} + sizeof kGuardWord, mem::kPool,
                                                               mem::ownCodeAddress(), mem::getSystemDefaultPool()));
  if (!block) return nullptr;
  std::memset(block, 0, size);
  std::memcpy(block + size, &kGuardWord, sizeof kGuardWord);
  return block;
}

SaveDataEntry* SaveDataStorage::createEntry(const char* name, std::uint32_t size, bool valid, std::int32_t key,
                                            bool extra) {
  if (sealed_) return &gEmptyEntry;
  void* node = mem::allocate(sizeof(SaveDataEntry), mem::kPool, mem::ownCodeAddress(), mem::getSystemDefaultPool());
  if (!node) return &gEmptyEntry;
  auto* entry = new (node) SaveDataEntry{nullptr, name, {nullptr, nullptr}, 0, 0, size, false, valid, key, extra};
  if (tail_)
    tail_->next = entry;
  else
    head_ = entry;
  tail_ = entry;
  ++count_;
  return entry;
}

SaveDataEntry* SaveDataStorage::addEntry(const char* name, void* memory, std::uint32_t size, bool valid,
                                         std::int32_t key, bool extra) {
  SaveDataEntry* entry = createEntry(name, size, valid, key, extra);
  if (entry == &gEmptyEntry) return entry;
  entry->external = memory != nullptr;
  entry->buffers[0] = memory ? memory : allocateGuarded(size);
  entry->bufferCount = 1;
  return entry;
}

SaveDataEntry* SaveDataStorage::addDoubleBufferedEntry(const char* name, std::uint32_t size, bool valid,
                                                       std::int32_t key, bool extra) {
  SaveDataEntry* entry = addEntry(name, nullptr, size, valid, key, extra);
  if (entry == &gEmptyEntry) return entry;
  void* second = mem::allocateArray(size, mem::kPool, mem::ownCodeAddress(), mem::getSystemDefaultPool());
  if (second) std::memset(second, 0, size);
  entry->buffers[1] = second;
  entry->bufferCount = 2;
  return entry;
}

SaveDataEntry* SaveDataStorage::findEntry(const char* name) const {
  if (!name) return &gEmptyEntry;
  for (SaveDataEntry* entry = head_; entry; entry = entry->next)
    if (entry->name && std::strcmp(entry->name, name) == 0) return entry;
  return &gEmptyEntry;
}

void* SaveDataStorage::getCurrentBuffer(const SaveDataEntry* entry) {
  if (!entry || entry->bufferCount == 0) return nullptr;
  return entry->buffers[entry->currentIndex % entry->bufferCount];
}

bool SaveDataStorage::isValid(std::int32_t key) const {
  for (const SaveDataEntry* entry = head_; entry; entry = entry->next) {
    if (entry->key != kEveryKey && entry->key != key) continue;
    if (!entry->valid) return false;
    if (entry->external) continue;
    // The first buffer is the guarded one; one that could not be had holds nothing worth saving.
    const auto* data = static_cast<const unsigned char*>(entry->buffers[0]);
    if (!data) return false;
    std::uint32_t guard;
    std::memcpy(&guard, data + entry->size, sizeof guard);
    if (guard != kGuardWord) return false;
  }
  return true;
}

void SaveDataStorage::copyCurrentToNext() {
  for (SaveDataEntry* entry = head_; entry; entry = entry->next) {
    void* current = getCurrentBuffer(entry);
    void* next = nextBuffer(*entry);
    if (isActive(*entry) && current && next && current != next) std::memcpy(next, current, entry->size);
  }
}

void SaveDataStorage::copyNextToCurrent() {
  for (SaveDataEntry* entry = head_; entry; entry = entry->next) {
    void* current = getCurrentBuffer(entry);
    void* next = nextBuffer(*entry);
    if (isActive(*entry) && current && next && current != next) std::memcpy(current, next, entry->size);
  }
}

void SaveDataStorage::clearCurrentBuffers() {
  for (SaveDataEntry* entry = head_; entry; entry = entry->next)
    if (void* current = getCurrentBuffer(entry); isActive(*entry) && current) std::memset(current, 0, entry->size);
}

void SaveDataStorage::clearNextBuffers() {
  for (SaveDataEntry* entry = head_; entry; entry = entry->next)
    if (void* next = nextBuffer(*entry); isActive(*entry) && next) std::memset(next, 0, entry->size);
}

}  // namespace saveload
