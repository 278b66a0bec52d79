#pragma once

#include <cstdint>

#include "scene/datio/spline_importers.h"
#include "scene/records/descr.h"
#include "gfx/font/font_library.h"
#include "gfx/particle/anim_directional_params_importer.h"
#include "gfx/sfx/sun_system.h"
#include "gfx/tex/texture_item_importer.h"
#include "gfx/ts/texture_stub.h"
#include "gfx/vfx/effects_holder_importer.h"
#include "input/vdm/vibra_action_data.h"

// The section fuzz target's inputs: a byte naming the importer, then the
// section. Its seed generator writes them the same way.
namespace fuzzsections {

enum Kind : std::uint8_t { kTexItem, kTextureStub, kSun, kEffectHolder, kParticles, kSpline, kFont, kVibra, kKinds };

inline Kind kindOf(std::uint8_t byte) { return static_cast<Kind>(byte % kKinds); }

// The version (or kind) word each importer reads.
inline std::uint32_t versionOf(Kind kind) {
  switch (kind) {
    case kTexItem: return gfx::tex::TextureItemImporter::kKind;
    case kTextureStub: return ts::TextureStubImport::kVersion;
    case kSun: return sfx::SunSystem::kVersion;
    case kEffectHolder: return vfx::EffectsHolderImporter::kVersion;
    case kParticles: return part::AnimDirectionalParamsImporter::kVersion;
    case kSpline: return datio::kSplineVersion;
    case kFont: return font3::FontLibrary::kVersion;
    case kVibra: return sei::versionWord(vdm::DescrVibraActionData());
    case kKinds: break;
  }
  return 0;
}

// The section reference the sections are imported under.
inline constexpr std::uint32_t kReference = 0x40;

// The pixel data a "TexItem" seed names, served by the target's file tree.
inline constexpr char kPixelFile[] = "fuzz.tex";

}  // namespace fuzzsections
