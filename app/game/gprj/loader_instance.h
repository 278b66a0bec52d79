#pragma once

#include "app/game/gprj/loader.h"

namespace gprj {

// The process-wide level loader: the last one built, which scripts may replace.
extern LOADER* gLoader;

}  // namespace gprj
