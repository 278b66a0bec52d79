#pragma once

// The game's archive mounts, each archive a random-access driver of 128
// request slots that finds names without regard to case, read through the
// tree (the root driver must be mounted first). Where an add-on archive
// exists it answers before its base archive.
namespace fs::async::gamearchive {

inline constexpr unsigned kGameArchiveSlots = 128;

// "/geometry/", "/scripts/", "/dswf/", "/scenes/" and "/common/". False when
// the table is missing or full, or memory runs out.
bool mountGameArchives();
// "/Textures/": the language's prefixed names first, through a remap, then
// the add-on and the base archive.
bool mountTextureArchives(const char* language);
// "fr_" for "french" and so on; "" for english and any language it does not know.
const char* texturePrefix(const char* language);

}  // namespace fs::async::gamearchive
