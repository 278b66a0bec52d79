#pragma once

#include "anim/pose/operation_queue.h"
#include "math/types/vector4.h"

namespace anim {

class Pose;
struct KeyCurve;

// Samples the record's clip at its time into the pose's first boneCount bones
// and channelCount channels, with root position and root delta. Bones and
// channels without a source (a mapping entry of -1, a channel without data)
// get the not-animated marker.
void sampleUniformClip(const SampleRecord& record, Pose& pose);
void sampleKeyedClip(const SampleRecord& record, Pose& pose);

// A key curve at time t: vector keys (rotation: normalised interpolation) or
// scalar keys, in value.x.
math::Vector4 evaluateVectorCurve(const KeyCurve& curve, float t, bool rotation);
float evaluateScalarCurve(const KeyCurve& curve, float t);

}  // namespace anim
