#pragma once

#include <cstddef>

// Helpers on 8-bit paths in caller buffers. '\' and '/' are alike; names compare
// without the case of A to Z. Nothing here allocates.
namespace vel::path {

inline constexpr std::size_t kMaxPath = 260;  // including the terminator

bool isSeparator(char c);

const char* getFileName(const char* path);
const char* getExtension(const char* path);
bool isRelative(const char* path);
bool hasDriveLetter(const char* path);
int compare(const char* a, const char* b);
char detectSeparator(const char* a, const char* b);
// Sets the default separator and whether separators are detected; returns the
// previous default. Safe beside readers on other threads.
char setAlternateSeparator(char separator, bool detect);

bool removeTrailingSeparator(char* path);
// Ends the path at its last separator and returns that position; a path with
// no separator is left as it is and gives null.
char* cutLastComponent(char* path);
bool changeExtension(char* path, const char* extension);
bool normalizeSeparators(char* path, char separator);

bool getDirectory(char* dst, const char* path);
bool copyFileName(char* dst, const char* path);
bool copyExtension(char* dst, const char* path);
void splitRoot(const char* path, char* dst);

// dir holds kMaxPath bytes.
bool append(char* dir, const char* relative);
// dst holds kMaxPath bytes.
bool combine(char* dst, const char* base, const char* relative);

// The form in which folders are handed to the tree's mounts: one leading "/",
// "/" for "\", no "/./" and no runs of slashes; "" gives "/". dst holds
// kMaxPath bytes; false (dst empty) for a null path or a result that does not fit.
bool toRootedForwardSlashes(const char* path, char* dst);

}  // namespace vel::path
