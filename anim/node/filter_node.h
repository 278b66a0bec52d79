/*
 * Defines a bit mask over a pose's bones and channels, and a node that applies it to its single
 * input. Evaluation and reset pass through to the input, which must be set, as neither call checks
 * for null. The destructor deletes input and mask, while destroyInContext lets go of the mask
 * first.
 */
#pragma once

#include <cstdint>

#include "anim/node/node.h"
#include "core/cstl/bit_set.h"
#include "datacompile/cstl/compiled_cstl.h"

namespace anim {

// Bit i keeps pose bone i, bit boneCount + j pose channel j; a clear bit
// makes the value not animated.
class FilterData : public cstl::BitSet {
 public:
  static constexpr const char* kRttiName = "anim::FilterData";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<cstl::BitSet>);
  }
  // With 60 bones and 4 channels, 64 bits cover the pose: bit 59 is the last bone, bit 60 the
  // first channel.
  explicit FilterData(std::uint32_t bitCount) : cstl::BitSet(bitCount) {}
};

// Masks its input's pose.
class FilterNode : public Node {
 public:
  static constexpr const char* kRttiName = "anim::FilterNode";
  template <typename F>
  static void fields(F& f) {
    f(datacompile::base<Node>, &FilterNode::input_, &FilterNode::mask_);
  }

  // Takes both.
  FilterNode(Node* input, FilterData* mask) : input_(input), mask_(mask) {}
  explicit FilterNode(const datacompile::FieldVisitor& v) : Node(v) {}
  ~FilterNode() override;

  std::uint32_t typeName() const override;
  Node* clone(datacompile::CreateContext* context) override;
  void destroyInContext(datacompile::CreateContext* context) override;
  void reset() override { input_->reset(); }
  void evaluate(OperationQueue* queue, FiredEvents& fired, float dt) override;
  void accept(NodeVisitor& visitor) override;
  void visitChildren(NodeVisitor& visitor, std::uint32_t order) override { visitChild(input_, visitor, order); }

  Node* input() const { return input_; }
  const FilterData* mask() const { return mask_; }

 private:
  Node* input_ = nullptr;
  // Shared by clones, so it must outlive them.
  FilterData* mask_ = nullptr;
};

}  // namespace anim
