/*
 * Compiles the writer's code for three navigation types here, so including files just link it.
 */
#include "tools/image_writer/nav_writer.h"

namespace datacompile::detail {

template const WriterType* writerTypeOf<nav::NavigationData>();
template const WriterType* writerTypeOf<nav::AvoidableObstacle>();
template const WriterType* writerTypeOf<nav::UnavoidableObstacle>();

}  // namespace datacompile::detail
