#pragma once

namespace gprj {

// The options file "config.vel" in the configuration folder. Both give up,
// reporting why, when the folder is unknown or the path does not fit.
bool loadConfigFile(const char* configFolder);
void saveConfigFile(const char* configFolder);

}  // namespace gprj
