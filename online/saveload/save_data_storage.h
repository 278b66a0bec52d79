#pragma once

#include <cstdint>

namespace saveload {

// One named piece of save data with one or two buffers of `size` bytes.
struct SaveDataEntry {
  SaveDataEntry* next;
  const char* name;  // not copied: it outlives the entry
  void* buffers[2];
  std::uint32_t bufferCount;
  std::uint32_t currentIndex;  // the next buffer is (current + 1) % bufferCount
  std::uint32_t size;
  bool external;  // the caller's memory: neither freed nor guarded
  bool valid;     // clear: the entry's keys are invalid
  std::int32_t key;
  bool extra;  // kept for the caller; the storage does not read it
};

// The save data as a list of entries, each belonging to one key or to every
// key. Buffers the storage allocates carry a guard word after their data, so
// a write past an entry makes its keys invalid.
class SaveDataStorage {
 public:
  static constexpr std::uint32_t kGuardWord = 0xBAADF00Du;
  static constexpr std::int32_t kEveryKey = -1;

  SaveDataStorage(std::int32_t activeKey, std::int32_t value);
  virtual ~SaveDataStorage();
  SaveDataStorage(const SaveDataStorage&) = delete;
  SaveDataStorage& operator=(const SaveDataStorage&) = delete;

  virtual std::int32_t getValue() const;

  // The new entry, linked at the tail, without buffers; the shared empty
  // entry while the storage is sealed or when no node can be had.
  SaveDataEntry* createEntry(const char* name, std::uint32_t size, bool valid, std::int32_t key, bool extra);
  // With the caller's memory as its buffer, or a zeroed guarded buffer of its own.
  SaveDataEntry* addEntry(const char* name, void* memory, std::uint32_t size, bool valid, std::int32_t key, bool extra);
  // A guarded current buffer and a zeroed second one.
  SaveDataEntry* addDoubleBufferedEntry(const char* name, std::uint32_t size, bool valid, std::int32_t key, bool extra);

  // The entry of that name, or the shared empty entry.
  SaveDataEntry* findEntry(const char* name) const;
  // Null for the empty entry.
  static void* getCurrentBuffer(const SaveDataEntry* entry);
  // True unless an entry of the key (or of every key) is marked invalid, lost
  // its buffer or had its guard word overwritten.
  bool isValid(std::int32_t key) const;

  // Over the entries of the active key and of every key.
  void copyCurrentToNext();
  void copyNextToCurrent();
  void clearCurrentBuffers();
  void clearNextBuffers();

  std::uint32_t count() const { return count_; }
  bool isSealed() const { return sealed_; }
  std::int32_t activeKey() const { return activeKey_; }

 private:
  bool isActive(const SaveDataEntry& entry) const;
  void* allocateGuarded(std::uint32_t size);

  SaveDataEntry* head_ = nullptr;
  SaveDataEntry* tail_ = nullptr;
  std::uint32_t count_ = 0;
  bool sealed_ = false;
  std::int32_t activeKey_;
  std::int32_t value_;
};

}  // namespace saveload
