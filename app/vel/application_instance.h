#pragma once

#include "app/vel/application.h"

namespace vel {

// The process-wide application: the last one built, which scripts may replace.
extern APPLICATION* gApplication;

}  // namespace vel
