#pragma once

#include "nav/navigation_data.h"
#include "nav/obstacle.h"
#include "tools/image_writer/image_writer.h"

// The navigation records reach most of nav's types, and the writer's code for
// all of them is four fifths of the compile time of a file that writes them:
// it is made once, in nav_writer.cpp, for every tool, test and seed generator
// that writes navigation images.
namespace datacompile::detail {

extern template const WriterType* writerTypeOf<nav::NavigationData>();
extern template const WriterType* writerTypeOf<nav::AvoidableObstacle>();
extern template const WriterType* writerTypeOf<nav::UnavoidableObstacle>();

}  // namespace datacompile::detail
