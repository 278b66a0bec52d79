#pragma once

namespace anim {

class ClipSet;
class Network;
struct NodeMapping;

// A state per clip besides "initialState", which shows the first frame of the
// first clip; every clip state can be reached at once from every state. The
// set must hold a clip; null otherwise.
Network* createDefaultNetwork(const ClipSet* clips, const NodeMapping* mapping);

}  // namespace anim
