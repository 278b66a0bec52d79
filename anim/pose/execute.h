#pragma once

#include <cstddef>

namespace anim {

class OperationQueue;
class Pose;

// Runs the queue as a stack machine over poses carved from scratch (16-byte
// aligned inside it); the last record writes out, whose counts every stack
// pose takes. An empty queue, scratch that runs out, or a blend or mask that
// finds too few poses leaves out as it was.
void executeOperations(Pose& out, const OperationQueue& queue, void* scratch, std::size_t scratchSize);

}  // namespace anim
