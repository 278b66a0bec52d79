#pragma once

#include "anim/event/event.h"
#include "anim/node/node.h"
#include "core/cstl/string_f.h"
#include "datacompile/cstl/compiled_cstl.h"

namespace anim {

// Contributes a pose with nothing animated and raises its events that span
// the whole normalised range.
class NullNode : public Node, public EventOwner {
 public:
  static constexpr const char* kRttiName = "anim::NullNode";
  static constexpr std::uint32_t kNameSize = 64;
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<Node>, datacompile::base<EventOwner>, &NullNode::name_);
  }

  // Null gives an empty name; a longer one is cut to 63 characters.
  explicit NullNode(const char* name);
  explicit NullNode(const datacompile::FieldVisitor& v) : Node(v), EventOwner(v) {}

  std::uint32_t typeName() const override;
  Node* clone(datacompile::CreateContext* context) override;
  void destroyInContext(datacompile::CreateContext* context) override;
  void reset() override {}
  void evaluate(OperationQueue* queue, FiredEvents& fired, float dt) override;
  void accept(NodeVisitor& visitor) override;
  void visitChildren(NodeVisitor&, std::uint32_t) override {}

  const char* name() const { return name_.c_str(); }

 private:
  cstl::StringF<kNameSize> name_;
};

}  // namespace anim
