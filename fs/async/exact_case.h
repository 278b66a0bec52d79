#pragma once

namespace fs::win32 {

// Whether the open file fd was reached by a name whose every component has the
// letter case of the entry on disk. The host's folders may themselves ignore
// case, so each component is compared with its folder's entries. A component
// that cannot be looked at passes. With report a mismatch is traced.
bool isExactCaseOnDisk(int fd, const char* requestedName, bool report);

// The same test for a name that is not open; a name that cannot be found passes.
bool checkPathCase(const char* name, bool report);

// Traces that a name was refused for its letter case.
void traceCaseMismatch(const char* requestedName, const char* actualName);

}  // namespace fs::win32
