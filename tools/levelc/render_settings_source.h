#pragma once

#include <string>
#include <vector>

#include "game/render/render_settings_record.h"

// A level's lighting presets as text: one preset a block of "name = value"
// lines, blocks apart by blank lines, '#' starts a comment. Names are the
// record's described fields ("ambientColor", "hdr_min_value", "a0" ...);
// colours are 0xAARRGGBB, "settingType" and "forceAnysotropy" integers, the
// rest numbers in the C locale. A field not given is 0.
namespace levelc {

// False with "line N: why" in error for a line that cannot be taken.
bool parseRenderSettings(const std::string& text, std::vector<game::RenderSettingsEIData>* out, std::string* error);

}  // namespace levelc
