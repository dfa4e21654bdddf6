// Lane choice and right of way at lane nodes. A move is named by its target
// lane: `occupiedTargets` lists the agents driving a move now, `choices`
// the move each approaching agent has picked. A move waits while a
// conflicting move is being driven and, unless it is of kind 1, while an
// agent has picked a conflicting move of a lower kind number.

#include <algorithm>

#include "frame/random.h"
#include "traffic/lane_graph.h"

namespace {

const std::vector<LaneTransition>* Find(const std::map<int32_t, std::vector<LaneTransition>>& lists,
                                        int32_t lane) {
  auto it = lists.find(lane);
  return it == lists.end() ? nullptr : &it->second;
}

bool AnyOccupied(const LaneNode& node, const std::vector<int32_t>& lanes, int32_t* which) {
  for (int32_t lane : lanes)
    if (node.occupiedTargets.count(lane)) {
      if (which) *which = lane;
      return true;
    }
  return false;
}

}  // namespace

const std::vector<LaneTransition>* GetSuccessorList(const LaneNode& node, const Lane& lane) {
  return Find(node.successors, lane.index);
}

const std::vector<LaneTransition>* GetPredecessorList(const LaneNode& node, const Lane& lane) {
  return Find(node.predecessors, lane.index);
}

LaneLink* OtherLinkAtNode(const LaneNode& node, const LaneLink* link) {
  if (node.links.empty()) return nullptr;
  if (node.links[0] == link) return node.links.size() > 1 ? node.links[1] : nullptr;
  return node.links[0];
}

bool IsChainStart(const LaneNode& node, const Lane& lane) {
  const std::vector<LaneTransition>* previous = GetPredecessorList(node, lane);
  if (!previous || previous->size() != 1) return true;
  const std::vector<LaneTransition>* next = Find(node.successors, previous->front().lane);
  return !next || next->size() != 1;
}

bool HasSingleConflictingSuccessor(const LaneNode& node, const Lane& lane) {
  const std::vector<LaneTransition>* next = GetSuccessorList(node, lane);
  return next && next->size() == 1 && !next->front().conflicts.empty();
}

std::vector<const LaneTransition*> FilterFreeTransitions(const LaneNode& node,
                                                         const std::vector<LaneTransition>& transitions) {
  std::vector<const LaneTransition*> free;
  for (const LaneTransition& t : transitions)
    if (!IsTransitionBlocked(node, t)) free.push_back(&t);
  return free;
}

int32_t FindWaitingPriorityTransition(const std::vector<int32_t>& conflicts, const LaneNode& node,
                                      int32_t kind) {
  for (const auto& [agent, choice] : node.choices) {
    if (!choice.transition || uint32_t(choice.transition->kind) >= uint32_t(kind)) continue;
    if (std::find(conflicts.begin(), conflicts.end(), choice.targetLane) != conflicts.end())
      return choice.targetLane;
  }
  return -1;
}

bool IsTransitionBlocked(const LaneNode& node, const LaneTransition& transition) {
  if (AnyOccupied(node, transition.conflicts, nullptr)) return true;
  return transition.kind != 1 &&
         FindWaitingPriorityTransition(transition.conflicts, node, transition.kind) != -1;
}

int32_t ChooseNextLane(LaneGraph& g, LaneNode& node, TrafficAgent& agent, const Lane& lane, bool mustBeFree) {
  const std::vector<LaneTransition>* successors = GetSuccessorList(node, lane);
  if (!successors || successors->empty()) return -1;
  const LaneTransition* chosen = nullptr;
  if (agent.laneChanging) {
    // 1. Changing lanes: the fastest move, the first of equals.
    float best = 0.0f;
    for (const LaneTransition& t : *successors) {
      const Lane* target = g.LaneAt(t.lane);
      const float speed = target ? target->speed : 0.0f;
      if (!chosen || speed > best) {
        chosen = &t;
        best = speed;
      }
    }
  } else {
    // 2. and 3. The free moves, or all with the turns of kinds 3 and 6 at a
    // fifth of the others' weight.
    std::vector<const LaneTransition*> candidates;
    if (mustBeFree) {
      candidates = FilterFreeTransitions(node, *successors);
      if (candidates.empty()) return -1;
    } else {
      for (const LaneTransition& t : *successors) candidates.push_back(&t);
      for (const LaneTransition& t : *successors)
        if (t.kind != 3 && t.kind != 6) candidates.insert(candidates.end(), 4, &t);
    }
    // 4.
    chosen = candidates[size_t(RandomInt()) % candidates.size()];
  }
  // 5. and 6.
  node.choices[agent.index] = TransitionChoice{chosen, chosen->lane};
  return chosen->lane;
}

int32_t EnterJunction(LaneNode& node, const TrafficAgent& agent) {
  auto it = node.choices.find(agent.index);
  if (it == node.choices.end() || !it->second.transition)
    return -1;  // no move chosen here: nothing to wait for
  const TransitionChoice& choice = it->second;
  int32_t blocking = -1;
  if (AnyOccupied(node, choice.transition->conflicts, &blocking)) return blocking;
  if (choice.transition->kind != 1) {
    blocking = FindWaitingPriorityTransition(choice.transition->conflicts, node, choice.transition->kind);
    if (blocking != -1) return blocking;
  }
  node.occupiedTargets[choice.targetLane].push_back(agent.index);
  return -1;
}

void LeaveJunction(LaneNode& node, const TrafficAgent& agent) {
  auto it = node.choices.find(agent.index);
  if (it == node.choices.end()) return;
  auto occupied = node.occupiedTargets.find(it->second.targetLane);
  if (occupied != node.occupiedTargets.end()) {
    std::vector<int32_t>& agents = occupied->second;
    auto self = std::find(agents.begin(), agents.end(), agent.index);
    if (self != agents.end()) agents.erase(self);
    if (agents.empty()) node.occupiedTargets.erase(occupied);
  }
  node.choices.erase(it);
}
