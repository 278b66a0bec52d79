#pragma once

#include <string>

namespace gsf2 {

// A name beginning with "./" or ".\" is taken from the folder of the file
// that references it; any other name is returned as it is.
std::string BesideReferencing(const char* name, const char* referencingFile);

// What the reference walk and the item graph say when references nest past
// their limit, most likely because they form a cycle.
inline constexpr const char kNestingMessage[] =
    "Too may nested references (max 50). Possible recursive references found";

}  // namespace gsf2
