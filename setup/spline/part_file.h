#pragma once

#include <string>

namespace fs {
class FILE_STREAM;
}

// A save written beside its target, named after it, that takes the target's
// place in one rename only when the whole file went through.
namespace wcc::detail {

// A new file for writing; null when none can be made. part receives its path.
fs::FILE_STREAM* OpenPartFile(const char* target, std::string* part);
// The part file is closed by now: with ok it replaces the target, else it is
// removed. The result says whether the target now holds the new file.
bool CommitPartFile(const std::string& part, const char* target, bool ok);
// Flushes the stream to the disk and closes it; false when either failed.
bool FinishStream(fs::FILE_STREAM* stream, bool ok);

}  // namespace wcc::detail
