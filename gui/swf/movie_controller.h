#pragma once

#include <cstddef>

#include "core/cstl/exclusive_bidirectional_list.h"
#include "gui/swf/records.h"

namespace swf {

class MovieInstance;

// The run-time side of a controller record: a named handle on one text field
// of the movie in one instance block. Made and destroyed with its instance.
class MovieController : public cstl::ExclusiveBidirectionalList<MovieController, MovieInstance>::Item {
 public:
  MovieController(const MovieControllerData* record, std::byte* data) : record_(record), data_(data) {}
  MovieController(const MovieController&) = delete;
  MovieController& operator=(const MovieController&) = delete;

  const MovieControllerData* record() const { return record_; }
  const char* name() const { return record_->name; }
  Text* target() const { return record_->target; }
  std::byte* data() const { return data_; }

 private:
  const MovieControllerData* record_;
  std::byte* data_;
};

}  // namespace swf
