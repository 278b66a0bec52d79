#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "anim/clip/clip.h"
#include "anim/event/event.h"
#include "anim/event/fired_events.h"
#include "anim/node/node.h"
#include "anim/pose/operation_queue.h"

// Event lists, queue decoding and node counting for the network tests.
namespace nettest {

struct Mark {
  const char* name;
  float start;
  float end;
};
// One event per mark, one segment each.
anim::EventList* events(std::initializer_list<Mark> marks);

struct Op {
  std::uint32_t code;
  const anim::Clip* clip;  // samples
  float time;              // samples
  float step;              // samples
  float weight;            // blends
  std::uint32_t mode;      // blends
};
std::vector<Op> decode(const anim::OperationQueue& queue);

struct Hit {
  std::string name;
  float offset;
};
std::vector<Hit> hits(const anim::FiredEvents& fired);

// A clip without tracks, for nodes whose samples are only looked at as records.
anim::ClipUniform* emptyClip(float duration);

// A leaf that pushes one empty pose, counts its calls and its destruction.
class CountingNode : public anim::Node {
 public:
  explicit CountingNode(int* destroyed = nullptr) : destroyed_(destroyed) {}
  ~CountingNode() override {
    if (destroyed_) ++*destroyed_;
  }
  Node* clone(datacompile::CreateContext* context) override;
  void destroyInContext(datacompile::CreateContext* context) override;
  void reset() override { ++resets; }
  void evaluate(anim::OperationQueue* queue, anim::FiredEvents&, float dt) override {
    ++evaluations;
    lastDt = dt;
    if (queue) queue->pushEmpty();
  }
  void accept(anim::NodeVisitor& visitor) override { visitor.visitNode(this); }
  void visitChildren(anim::NodeVisitor&, std::uint32_t) override {}

  int resets = 0;
  int evaluations = 0;
  float lastDt = -1;

 private:
  int* destroyed_;
};

// Two inputs that may be one node, as a loaded graph may hold them.
class PairNode : public anim::Node {
 public:
  PairNode(Node* a, Node* b) : first(a), second(b) {}
  ~PairNode() override {
    delete first;
    if (second != first) delete second;
  }
  Node* clone(datacompile::CreateContext* context) override;
  void destroyInContext(datacompile::CreateContext* context) override;
  void reset() override {}
  void evaluate(anim::OperationQueue*, anim::FiredEvents&, float) override {}
  void accept(anim::NodeVisitor&) override {}
  void visitChildren(anim::NodeVisitor&, std::uint32_t) override {}

  Node* first;
  Node* second;
};

}  // namespace nettest
