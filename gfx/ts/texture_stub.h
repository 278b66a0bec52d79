#pragma once

#include <cstdint>

#include "core/cstl/singleton.h"
#include "datamng/ext_pointer_data.h"
#include "scene/hdl_import.h"

namespace ts {

// A "TextureStub" section's record: the "TexItem" section it shows.
struct TextureStubData {
  static constexpr const char* kRttiName = "ts::TextureStubData";
  template <typename F>
  static void fields(F& f) {
    f(&TextureStubData::texture);
  }
  static constexpr unsigned kPassBit = 0;
  static void pass(TextureStubData* data);

  datamng::ExtPointerData texture;
};

// Shows the level's stub texture over the frame at its own pixel size in the
// top-left corner of the viewport.
class TextureStubImport : public cstl::Singleton<TextureStubImport>, public sbf2::HDL_IMPORT {
 public:
  static constexpr const char* kTypeName = "TextureStub";
  static constexpr std::uint32_t kVersion = 1;

  TextureStubImport() : HDL_IMPORT(kTypeName) {}

  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO* debug) override;
  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t version, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t reference) override;

  // Through the HUD renderer, every frame; nothing without a stub texture.
  void draw();

  TextureStubData* data = nullptr;
};


}  // namespace ts
