#pragma once

#include <cstdint>

#include "anim/node/node.h"
#include "anim/node/parameters.h"

namespace anim {

// Blends its second input over its first by a weight; an input whose pose
// the weight leaves out still runs, without a queue.
class Blend2Node : public Node {
 public:
  static constexpr const char* kRttiName = "anim::Blend2Node";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<Node>, &Blend2Node::input1_, &Blend2Node::input2_, &Blend2Node::weight_, &Blend2Node::mode_);
  }

  // Takes both inputs.
  Blend2Node(Node* input1, Node* input2, const Accessor<float>& weight, std::uint32_t mode);
  explicit Blend2Node(const datacompile::FieldVisitor& v) : Node(v) {}
  ~Blend2Node() override;

  std::uint32_t typeName() const override;
  Node* clone(datacompile::CreateContext* context) override;
  void destroyInContext(datacompile::CreateContext* context) override;
  void reset() override;
  void evaluate(OperationQueue* queue, FiredEvents& fired, float dt) override;
  void accept(NodeVisitor& visitor) override;
  void visitChildren(NodeVisitor& visitor, std::uint32_t order) override;

  Node* input1() const { return input1_; }
  Node* input2() const { return input2_; }
  Accessor<float>& weight() { return weight_; }
  std::uint32_t mode() const { return mode_; }

  // Weights this close to 0 or 1 count as the end.
  static constexpr float kEdge = 0.0001f;

 private:
  Node* input1_ = nullptr;
  Node* input2_ = nullptr;
  Accessor<float> weight_;
  std::uint32_t mode_ = 0;
};

}  // namespace anim
