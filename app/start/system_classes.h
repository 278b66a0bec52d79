#pragma once

namespace gprj {

// The renderer-side and level-data singletons every application of the
// framework needs, game or not: the texture item importer, the default
// textures, the font library (2 MiB), the volume, marker and manager-parameter
// importers, the spline importers, the material system and the particle
// parameter importer. Every one is made even after a failure; true when all exist.
bool initSystemClasses();
// Destroys those that exist.
void releaseSystemClasses();

}  // namespace gprj
