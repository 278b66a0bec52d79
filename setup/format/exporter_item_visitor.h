#pragma once

namespace gsf2 {

// Told by an item whenever a field that identifies it changes.
class EXPORTER_ITEM_VISITOR {
 public:
  virtual ~EXPORTER_ITEM_VISITOR() = default;
  virtual void Changed() = 0;
};

}  // namespace gsf2
