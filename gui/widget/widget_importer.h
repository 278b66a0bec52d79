#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"
#include "scene/hdl_import.h"

namespace widget::gui {

class WidgetProto;

// The importer of "Widget" sections (version 9): compiled widget files whose
// tree it copies into heap prototypes, one entry per section, at most 100.
// Releasing a section destroys every widget built from its prototype first.
class WidgetImporter : public sbf2::HDL_IMPORT, public cstl::Singleton<WidgetImporter> {
 public:
  static constexpr std::uint32_t kVersion = 9;
  static constexpr std::uint32_t kCapacity = 100;

  WidgetImporter();
  ~WidgetImporter() override;

  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO* debug) override;
  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t reference) override;

  // The first entry's prototype of the name, without regard to letter case.
  WidgetProto* getProto(const char* name) const;
  std::uint32_t count() const { return count_; }

 private:
  struct Entry {
    sbf2::SBF_LOADER_FAST* loader;
    std::uint32_t reference;
    WidgetProto* proto;  // owned
  };
  std::int32_t find(sbf2::SBF_LOADER_FAST* loader, std::uint32_t reference) const;

  Entry entries_[kCapacity] = {};
  std::uint32_t count_ = 0;
};

}  // namespace widget::gui
