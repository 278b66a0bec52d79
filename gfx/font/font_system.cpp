/*
 * Packs the font library's creation and destruction into one subsystem entry, with the message for
 * a failed start.
 */
#include "gfx/font/font_system.h"

#include "gfx/font/font_library.h"

namespace font3 {

namespace {

bool startFonts() { return FontLibrary::create(FontLibrary::kGamePoolSize, true); }

void shutdownFonts() { FontLibrary::destroy(); }

}  // namespace

gprj::SubsystemEntry fontSystemEntry() {
  return {&startFonts, &shutdownFonts, nullptr, nullptr, "font system init failed"};
}

}  // namespace font3
