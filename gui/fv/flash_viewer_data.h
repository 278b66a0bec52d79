#pragma once

#include "datacompile/type/describe.h"
#include "gui/swf/charaster.h"
#include "gui/swf/records.h"

namespace fv {

// The record of a "FlashViewer" section. In the file its one slot holds the
// reference of the "FlashMovie" section of the same scene whose movie it
// shows; loading turns it into that movie's root record, or null (reported)
// when the reference names no movie that was loaded and checked.
struct FlashViewerData {
  static constexpr const char* kRttiName = "fv::FlashViewerData";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::kept(&FlashViewerData::movie));
  }
  static constexpr unsigned kPassBit = 0;
  static void pass(FlashViewerData* data);

  swf::FlashInstanceCreationData* movie = nullptr;
};

}  // namespace fv
