#pragma once

#include "app/gprj/application_base.h"

namespace gprj {

// The process-wide framework base: the last one built, which scripts may replace.
extern APPLICATION_BASE* gFramework;

}  // namespace gprj
