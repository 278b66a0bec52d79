/*
 * Registers cstl::RefObject as a compiled type, with the field list from the header.
 */
#include "datacompile/cstl/compiled_cstl.h"

#include "datacompile/type/compiled_type.h"

DATACOMPILE_REGISTER(cstl::RefObject);
