#pragma once

#include "game/level/mesh_layout.h"

namespace game {

// The car's paint slots: 0 the main colour, 1 to 3 the decals.
inline constexpr int kCarColorSlots = 4;

// Paints one slot of every material of the mesh that has its parameter:
// "carColorMain" or "carColorDecal1".."carColorDecal3" take the colour of
// hue, saturation and lightness (0..1) with alpha 0, and a decal's
// "decalNIntensity" takes the flag as 0 or 1. Other slots, a null mesh and
// materials without the parameter are left alone.
void applyCarColor(LevelMesh* mesh, int slot, float h, float s, float l, bool decal);

}  // namespace game
