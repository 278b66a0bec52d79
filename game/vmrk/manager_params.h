#pragma once

#include <cstdint>

#include "core/cstl/bidirectional_list.h"
#include "core/cstl/singleton.h"
#include "datacompile/cstl/compiled_list.h"
#include "scene/hdl_import.h"

namespace vmrk {

// The display name of a marker type key.
struct MenuItem {
  static constexpr const char* kRttiName = "vmrk::MenuItem";
  template <typename F>
  static void fields(F& f) {
    f(&MenuItem::key, &MenuItem::name);
  }

  std::int32_t key = 0;
  const char* name = nullptr;
};

// The "VMRKManagerParams" section's record: three texts the game does not
// read and the names of the marker type keys.
struct VMRKManagerParams {
  static constexpr const char* kRttiName = "vmrk::VMRKManagerParams";
  template <typename F>
  static void fields(F& f) {
    f(&VMRKManagerParams::texts, &VMRKManagerParams::menuItems);
  }

  const char* texts[3] = {};
  cstl::BidirectionalList<MenuItem> menuItems;
};

// The importer of the one "VMRKManagerParams" section in force: the first
// loaded stays until it is released. Without one the parameters are an empty
// list on the default pool.
class VMRKManagerParamsImporter : public cstl::Singleton<VMRKManagerParamsImporter>, public sbf2::HDL_IMPORT {
 public:
  static constexpr const char* kTypeName = "VMRKManagerParams";
  static constexpr std::uint32_t kVersion = 3;

  VMRKManagerParamsImporter() : HDL_IMPORT(kTypeName) {}
  ~VMRKManagerParamsImporter() override;

  // Another version, a second section while one is loaded, or an image the
  // relocator refuses declines the section.
  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO* debug) override;
  // Gives the image back when it is the section in force.
  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t reference) override;

  // The name of the item nearest the list's head with that key, or null. The
  // walk goes no further than the list's count, whatever its links say.
  const char* getMarkerTypeName(std::int32_t key) const;

  const VMRKManagerParams& current() const { return loaded_ ? *loaded_ : defaults_; }
  bool isLoaded() const { return loaded_ != nullptr; }

 private:
  VMRKManagerParams defaults_;
  VMRKManagerParams* loaded_ = nullptr;
  const void* loadedSection_ = nullptr;
};

}  // namespace vmrk
