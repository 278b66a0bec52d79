#pragma once

// Which platform, machine, user, executable and build this process is. Each
// text is computed on first request and kept for the life of the process.
namespace sys {

const char* getPlatformName();
const char* getComputerName();
const char* getUserName();
const char* getModulePath();
// "gnu:" and the hex bytes of the executable's ELF build-id note; "gnu:" alone without one.
const char* getBuildId();

}  // namespace sys
