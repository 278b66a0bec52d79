#pragma once

#include <cstdint>
#include <typeinfo>

#include "datacompile/rtti/rtti_record.h"

// The run-time type table: every type whose objects can lie in a compiled-data
// image registers one record from a static initialiser (see
// "datacompile/type/compiled_type.h" for the way a type does it). Images store
// a type by its rttiDef; the relocator finds the record by binary search.
namespace datacompile {

inline constexpr std::uint32_t kRttiTableCapacity = 1024;

// CRC-32 of a type's qualified name ("sfx::Sun"); built-in types by keyword ("char").
std::uint32_t makeRttiDef(const char* name);
// A template instance: the template's own rttiDef plus 3 times its first and
// 17 times its second argument's, wrapping at 32 bits.
constexpr std::uint32_t makeTemplateRttiDef(std::uint32_t templateDef, std::uint32_t first, std::uint32_t second = 0) {
  return templateDef + 3u * first + 17u * second;
}

class RttiTable {
 public:
  constexpr RttiTable() = default;
  RttiTable(const RttiTable&) = delete;
  RttiTable& operator=(const RttiTable&) = delete;

  // Appends a record; the same rttiDef may be registered more than once. False
  // (and reported) when the table is full or already sorted, since a record
  // added then could not be found.
  bool registerRecord(std::uint32_t rttiDef, std::uint32_t size, FixupFunction fixup, UndoFunction undo,
                      std::uint32_t alignment = 1, const detail::TypeChecks* checks = nullptr);
  // The run-time type name the dump prints for rttiDef; a later call replaces it.
  void registerName(std::uint32_t rttiDef, const std::type_info& info);
  const std::type_info* nameOf(std::uint32_t rttiDef) const;

  // Binary search; sorts the table first when nothing has sorted it yet.
  RttiRecord* find(std::uint32_t rttiDef);
  // Stores the pass handler of rttiDef's record and sets pass bit (0 to 7);
  // null when the type is not registered.
  RttiRecord* registerHandler(std::uint32_t rttiDef, PassHandler handler, unsigned bit);
  void resetInstanceCounts();

  RttiRecord* at(std::uint16_t index) { return index < count_ ? &records_[index] : nullptr; }
  std::uint16_t indexOf(const RttiRecord* record) const { return static_cast<std::uint16_t>(record - records_); }
  bool holds(const RttiRecord* record) const;
  std::uint32_t count() const { return count_; }
  bool sorted() const { return sorted_; }

  // Ascending by rttiDef, by exchange; records never move afterwards.
  void sort();
  // Sorts the table and writes "<program file name>.typesTable.txt" into
  // folder, once in the table's life; true when the file was written. With
  // fewer than two records nothing is sorted or written.
  bool dump(const char* folder, const char* programPath);

 private:
  struct NameEntry {
    std::uint32_t rttiDef = 0;
    const std::type_info* info = nullptr;
  };

  RttiRecord records_[kRttiTableCapacity]{};
  NameEntry names_[kRttiTableCapacity]{};
  std::uint32_t count_ = 0;
  std::uint32_t nameCount_ = 0;
  bool sorted_ = false;
  bool dumped_ = false;
};

// The process-wide table, usable from static initialisers.
RttiTable& rttiTable();

bool registerRttiRecord(std::uint32_t rttiDef, std::uint32_t size, FixupFunction fixup, UndoFunction undo);
void registerRttiName(std::uint32_t rttiDef, const std::type_info& info);
RttiRecord* findRttiRecord(std::uint32_t rttiDef);
RttiRecord* registerRttiHandler(std::uint32_t rttiDef, PassHandler handler, unsigned bit);
void resetInstanceCounts();
RttiRecord* rttiRecordAt(std::uint16_t index);
std::uint16_t rttiRecordIndex(const RttiRecord* record);
// The dump of the process-wide table, into the configuration folder.
bool dumpTypesTable(const char* folder = ".");

}  // namespace datacompile
