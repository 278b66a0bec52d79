#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "setup/format/exporter_item_visitor.h"
#include "setup/format/system_root.h"

namespace gsf2 {

class GSF_FILE;

// Every item of a setup system in creation order, filed by the fields that
// identify it. Each item tells its visitor when one of them changes, and the
// visitor files it again under its new key.
class SYSTEM_ROOT::_EXPORTER_ITEM_LIST {
 public:
  class _IMPL;

  _EXPORTER_ITEM_LIST();
  ~_EXPORTER_ITEM_LIST();
  _EXPORTER_ITEM_LIST(const _EXPORTER_ITEM_LIST&) = delete;
  _EXPORTER_ITEM_LIST& operator=(const _EXPORTER_ITEM_LIST&) = delete;

  // Files a new item and becomes its observer.
  void Attach(GSF_FILE* item);
  // The item of exactly that key (texts folded to lower case; null counts as
  // empty), or null; one of them when several share it.
  GSF_FILE* Find(const char* name, const char* sourceFile, const char* section, const char* outputFile,
                 std::int32_t uniqueId) const;
  int Count() const;
  GSF_FILE* GetAt(int index) const;

 private:
  std::unique_ptr<_IMPL> impl_;
};

class SYSTEM_ROOT::_EXPORTER_ITEM_LIST::_IMPL {
 public:
  // Ordered by output, section, source file, name, then unique id.
  struct Key {
    std::string output;
    std::string section;
    std::string source;
    std::string name;
    std::int32_t uniqueId;
    auto operator<=>(const Key&) const = default;
  };
  using Index = std::multimap<Key, GSF_FILE*>;

  class OPTIONS_VISITOR : public EXPORTER_ITEM_VISITOR {
   public:
    OPTIONS_VISITOR(Index::iterator entry, _IMPL* list, GSF_FILE* item) : entry_(entry), list_(list), item_(item) {}
    void Changed() override;
    GSF_FILE* GetItem() const { return item_; }

   private:
    Index::iterator entry_;
    _IMPL* list_;
    GSF_FILE* item_;
  };

  static Key KeyOf(const GSF_FILE* item);
  static Key KeyOf(const char* name, const char* sourceFile, const char* section, const char* outputFile,
                   std::int32_t uniqueId);

  Index index;
  std::deque<std::unique_ptr<OPTIONS_VISITOR>> visitors;
};

}  // namespace gsf2
