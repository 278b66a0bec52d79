// The container instances over char that compiled data of several libraries
// shares, in the type table once for the whole system.
#include "core/cstl/bidirectional_list.h"
#include "datacompile/cstl/compiled_arrays.h"
#include "datacompile/cstl/compiled_cstl.h"
#include "datacompile/cstl/compiled_list.h"
#include "datacompile/cstl/pointer.h"
#include "datacompile/type/compiled_type.h"

DATACOMPILE_REGISTER(cstl::Pointer<char>);
DATACOMPILE_REGISTER(cstl::BidirectionalList<char>);
DATACOMPILE_REGISTER(cstl::ExclusiveBidirectionalList<char, char>);
DATACOMPILE_REGISTER(cstl::ArrayCompile<char, 32>);
DATACOMPILE_REGISTER(datacompile::AttachedRef<char>);
DATACOMPILE_REGISTER(datacompile::ArrayDynamicBase<char>);
DATACOMPILE_REGISTER(datacompile::ExportArray<char>);
DATACOMPILE_REGISTER(datacompile::ArrayRuntime<char>);
