/*
 * Registers the mesh type once, outside the header that the fuzz target and the seed writer share.
 */
#include "datafile_types.h"

#include "datacompile/type/compiled_type.h"

DATACOMPILE_REGISTER(fuzzdata::Mesh);
