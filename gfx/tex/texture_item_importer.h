#pragma once

#include <cstdint>
#include <unordered_set>

#include "core/cstl/singleton.h"
#include "datamng/ext_pointer_data.h"
#include "scene/hdl_import.h"
#include "scene/import_context.h"

namespace gfx::tex {

// The importer of "TexItem" sections: each holds the compiled image of one
// gfx::tex::win32::Texture, whose device texture is made as the image loads
// (see gfx/tex/texture.h). Made after the render system and the scene-file
// registry, destroyed before them.
class TextureItemImporter : public sbf2::HDL_IMPORT, public cstl::Singleton<TextureItemImporter> {
 public:
  static constexpr const char* kTypeName = "TexItem";
  static constexpr std::uint32_t kKind = 0x10010;

  TextureItemImporter() : HDL_IMPORT(kTypeName) {}

  // Another kind, or an image that is refused, declines the section.
  bool OnDataImport(sbf2::SBF_LOADER_FAST* loader, std::uint32_t kind, void* data, fs::FILE_BIN_READER* reader,
                    std::uint32_t reference, sbf2::DEBUG_INFO* debug) override;
  // Drops the section's texture and turns its image back into its stored form.
  void OnRelease(sbf2::SBF_LOADER_FAST* loader, std::uint32_t kind, void* data, fs::FILE_BIN_READER* reader,
                 std::uint32_t reference) override;

  // A handle of the texture an imported "TexItem" reference names; empty when
  // it names none (or a section of another type). The texture lives as long
  // as its section, so the handle holds it statically.
  static datamng::ExtPointerData getTexture(const sbf2::ImportContext& context, std::uint32_t reference);

 private:
  std::unordered_set<const void*> imported_;
};

}  // namespace gfx::tex
