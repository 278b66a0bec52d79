#pragma once

#include <cstdint>
#include <string>

namespace fs {

// The folders this computer shares, for turning local paths into universal
// ("\\host\share\rest") ones. Linux offers a program no share enumeration and
// no mapped drives, so the table starts empty; entries come from addShare.
// Built and used on the main thread.
bool createShareTable();
void destroyShareTable();
// Nothing for an empty or null name or path, a name with "$" (hidden and
// administrative shares) or a full table (100 entries).
void addShare(const char* localPath, const char* shareName);
// The first share, shortest local path first, whose path begins the
// normalised path on whole components, without regard to case; false without
// a table, without a match or when the result does not fit size.
bool GetUniversalName(const char* path, char* output, std::uint32_t size);
// The local folder of the share of this name (compared without regard to
// case), without its closing separator; false without a table or a match.
bool findShare(const char* shareName, std::string* localPath);

}  // namespace fs
