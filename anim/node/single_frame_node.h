/*
 * Declares a leaf node that holds a clip, an optional mapping and an accessor for the fraction,
 * and reads that fraction anew at each evaluation.
 */
#pragma once

#include <cstdint>

#include "anim/clip/clip.h"
#include "anim/node/node.h"
#include "anim/node/parameters.h"

namespace anim {

// Shows one frame of a clip, placed as a fraction of its duration.
class SingleFrameNode : public Node {
 public:
  static constexpr const char* kRttiName = "anim::SingleFrameNode";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<Node>, &SingleFrameNode::clip_, &SingleFrameNode::mapping_, &SingleFrameNode::frame_);
  }

  SingleFrameNode(const Clip* clip, const NodeMapping* mapping, const Accessor<float>& frame)
      : clip_(clip), mapping_(mapping), frame_(frame) {}
  explicit SingleFrameNode(const datacompile::FieldVisitor& v) : Node(v) {}

  std::uint32_t typeName() const override;
  Node* clone(datacompile::CreateContext* context) override;
  void destroyInContext(datacompile::CreateContext* context) override;
  // Nothing to rewind: no playback position is kept between evaluations.
  void reset() override {}
  void evaluate(OperationQueue* queue, FiredEvents& fired, float dt) override;
  void accept(NodeVisitor& visitor) override;
  void visitChildren(NodeVisitor&, std::uint32_t) override {}

  // Hands out the member itself, so a change made through it shows at the next evaluate.
  Accessor<float>& frame() { return frame_; }

 private:
  // clone passes this pointer and mapping_ on unchanged, so both objects must outlive the node and
  // its copies.
  const Clip* clip_ = nullptr;
  const NodeMapping* mapping_ = nullptr;
  Accessor<float> frame_;
};

}  // namespace anim
