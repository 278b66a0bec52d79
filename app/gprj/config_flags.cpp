/*
 * Holds two process-wide switches behind getters and setters; both start off and keep the last
 * value set.
 */
#include "app/gprj/config_flags.h"

namespace gprj {

namespace {
bool gDeveloper = false;
bool gBackground = false;
}  // namespace

bool developerMode() { return gDeveloper; }
bool backgroundFlag() { return gBackground; }
void setDeveloperMode(bool on) { gDeveloper = on; }
void setBackgroundFlag(bool on) { gBackground = on; }

}  // namespace gprj
