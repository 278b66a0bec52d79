#pragma once

#include "datacompile/image/create_context.h"

namespace datacompile {

// Whether some pair of the table has this run-time object: a copy the context
// hands to others, or an object registered as its own copy while it is
// destroyed. Builders that destroy shared copies ask it before they free.
bool knowsInstance(const CreateContext& context, const void* runtime);

}  // namespace datacompile
