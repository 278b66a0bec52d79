#pragma once

namespace vel {

// Removes leading and trailing white space (the C locale's) in place; a text
// of white space only becomes empty. Null is left alone.
void trimSpaces(char* text);

}  // namespace vel
