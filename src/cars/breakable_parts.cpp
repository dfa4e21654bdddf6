/*
 * Swings the hinged parts of a vehicle model and throws them off once they are loose enough.
 * UpdateBreakableParts moves the flap timers, has the node frames computed and then walks the
 * nodes, taking a part from attached (State 0) through swinging (1) to gone (-1). Swing and Detach
 * read the World matrices of the nodes, so the hierarchy transform has to run before them. The
 * angles and hidden flags they write into NodeStates take effect when the nodes are next
 * transformed.
 */
#include "cars/breakable_parts.h"

#include <algorithm>
#include <cmath>

#include "cars/car_build.h"
#include "cars/car_damage.h"
#include "frame/math3d.h"
#include "frame/random.h"
#include "render/models/mox_model.h"
#include "state/race_state.h"
#include "world/effects/sparks.h"

static_assert(sizeof(PartNodeState) == sizeof(NodeControl),
              "the drawing reads the node states as NodeControl");

namespace {

// A bit of MoxNode::Flags. Such a part may still swing, and it does go when a node above it comes
// off, because Detach does not test the flag.
constexpr uint32_t kNeverDetaches = 2;
constexpr uint32_t kFlapsAttached = 4;
// Loosening above this asks for a kick, and 99 is then taken off. At 102 the 3 left pass the
// detach mark of 2, so the part can fly off in the same step; at 100 the 1 left only sets it
// swinging.
constexpr float kKick = 95.0f;
// Debris heavier than this leaves a spark record where it breaks off.
constexpr float kSparkMass = 30.0f;

// Hides the model parts of node n and marks its subtree.
void HideSubtree(MoxModel& m, PartStateBlock& b, int32_t n, int depth) {
  if (n < 0 || n >= m.NodeCount || depth > kMaxNodeDepth) return;
  for (int32_t k = m.Nodes[n].FirstMarker; k >= 0 && k < m.MarkerCount; k = m.Markers[k].NextMarker)
    if (m.Markers[k].Kind != kExtraExhaust) m.Markers[k].Enable = int16_t(m.Markers[k].Enable | 0x8000);
  if (n < kPartStateSlots) b.PartStates[n].Marked = 1;
  for (int32_t c = m.Nodes[n].FirstChild; c >= 0 && c < m.NodeCount; c = m.Nodes[c].NextSibling)
    HideSubtree(m, b, c, depth + 1);
}

// The part and its subtree come off, deepest first.
void Detach(MoxModel& m, PartStateBlock& b, int32_t n, bool kick, float waterLevel, int depth) {
  // Stricter than HideSubtree: the state arrays are indexed by node, so a node beyond the slots is
  // skipped together with its subtree.
  if (n < 0 || n >= m.NodeCount || n >= kPartStateSlots || depth > kMaxNodeDepth) return;
  for (int32_t c = m.Nodes[n].FirstChild; c >= 0 && c < m.NodeCount; c = m.Nodes[c].NextSibling)
    Detach(m, b, c, kick, waterLevel, depth + 1);
  // A part already gone stops here, so nothing is spawned twice.
  if (b.DetachWords[n] < 0) return;
  b.DetachWords[n] = -1;
  b.PartStates[n].State = -1;
  b.NodeStates[n].Flags |= kNodeHidden;
  if (!b.Body) return;
  const float* w = m.Nodes[n].World;
  const RigidBody& body = *b.Body;
  // The node's frame in the world: body position and rotation.
  const Vec3 local{w[12], w[13], w[14]};
  // Model units are a tenth of a body unit: a node at z 20 gives a lever of 2 for the cross
  // product below, and times 10 it is world units again.
  const Vec3 lever = MulRow(local * 0.1f, body.rotation);
  const Vec3 pos = body.position * 10.0f + lever * 10.0f;
  Vec3 vel = body.linearVelocity + Cross(body.angularVelocity, lever);
  if (kick) {
    const Vec3 ax1 = MulRow(Vec3{w[4], w[5], w[6]}, body.rotation);
    const Vec3 ax2 = MulRow(Vec3{w[8], w[9], w[10]}, body.rotation);
    vel += ax1 * 8.0f + ax2 * 3.0f;
  }
  float rot[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const Vec3 axis = MulRow(Vec3{w[c * 4], w[c * 4 + 1], w[c * 4 + 2]}, body.rotation);
      rot[r * 3 + c] = (&axis.x)[r];
    }
  const float* spin = b.PartStates[n].AngularVelocity;
  float mass = 0.0f;
  if (!SpawnLoosePart(b.Model, n, &pos.x, rot, &vel.x, spin, waterLevel, &mass) || !(mass > kSparkMass))
    return;
  const float r1 = RandomFloat(), r2 = RandomFloat(), r3 = RandomFloat();
  const float dir[3] = {2.0f * r1 - 1.0f, r2, 2.0f * r3 - 1.0f};
  float axes[9];
  MatrixLookDir3(axes, dir);
  const Vec3 fast = vel * 10.0f;
  AddSpark(0.5f, &pos.x, &fast.x, axes, 0);
}

// Moves the hinge angles as damped springs, driven by the change of the body's motion since the
// last call. Kind 1 has one axis and kind 3 three; other kinds return before anything is stored.
void Swing(MoxModel& m, PartStateBlock& b, int32_t n, float dt, bool kick) {
  PartState& p = b.PartStates[n];
  const MoxNode& node = m.Nodes[n];
  const float* w = node.World;
  const int axes = p.Kind == 1 ? 1 : p.Kind == 3 ? 3 : 0;
  if (axes == 0) return;
  const RigidBody* body = b.Body;
  Vec3 pointVel{0, 0, 0}, spin{0, 0, 0};
  if (body) {
    const Vec3 lever = MulRow(Vec3{w[12], w[13], w[14]} * 0.1f, body->rotation);
    pointVel = body->linearVelocity + Cross(body->angularVelocity, lever);
    pointVel = MulCol(body->rotation, pointVel);  // the car's frame
    spin = MulCol(body->rotation, body->angularVelocity);
  }
  if (kick) pointVel.y += 10.0f;
  const Vec3 lastVel{p.LastPointVelocity[0], p.LastPointVelocity[1], p.LastPointVelocity[2]};
  const Vec3 lastSpin{p.LastBodySpin[0], p.LastBodySpin[1], p.LastBodySpin[2]};
  const Vec3 dv = pointVel - lastVel, ds = spin - lastSpin;
  for (int a = 0; a < axes; ++a) {
    Vec3 axis{w[a * 4] * 0.1f, w[a * 4 + 1] * 0.1f, w[a * 4 + 2] * 0.1f};
    axis = NormalizeSafe(axis);
    float& av = p.AngularVelocity[a];
    float& ang = p.Angle[a];
    // Damping 2 and spring 60: an angle of 0.1 at rest with dt 0.02 gets a speed of -0.12. The
    // angle is then advanced with this new speed, not the old one.
    av = av - av * 2.0f * dt - ang * 60.0f * dt;
    // The hinge is driven by the change of the body's motion about its axis.
    const Vec3 arm = Cross(axis, dv);
    av += Dot(arm, Vec3{0, 1, 0}) * 0.5f - Dot(ds, axis);
    if (p.Kind == 3 && a == 0) av -= Gravity * dt * 0.1f;
    ang += av * dt;
    const float lo = node.Swing[a * 2], hi = node.Swing[a * 2 + 1];
    // A low limit above the high one means no stops. At a stop the speed turns round with 80%
    // left: limit -0.1, angle -0.15, speed -2 become angle -0.1, speed 1.6.
    if (lo <= hi) {
      if (ang < lo) {
        ang = lo;
        av *= -0.8f;
      } else if (ang > hi) {
        ang = hi;
        av *= -0.8f;
      }
    }
    // A value that is not a number passes the stops above and would stay in the state for good, so
    // the hinge restarts from rest.
    if (!std::isfinite(ang) || !std::isfinite(av)) ang = av = 0.0f;
    b.NodeStates[n].Angles[a] = ang;
  }
  for (int k = 0; k < 3; ++k) {
    p.LastPointVelocity[k] = (&pointVel.x)[k];
    p.LastBodySpin[k] = (&spin.x)[k];
  }
}

}  // namespace

// Leaves Model and Body of the block alone. The caller sets them, and UpdateBreakableParts does
// nothing unless Model leads to this same model.
void InitBreakableParts(MoxModel* model, PartStateBlock* block) {
  block->ModelData = model;
  // The parts are the model's nodes (every part state is indexed by node).
  const int32_t groups = model ? model->NodeCount : 0;
  block->PartCount = groups >= 2 && groups <= kPartStateSlots ? groups : 0;
  block->SettleSteps = 2;
  block->FlapTimer = 0.0f;
  block->SpinTimer = 0.0f;
  for (PartNodeState& s : block->NodeStates) s = PartNodeState{};
  for (int32_t i = 0; i < kPartStateSlots; ++i) {
    block->PartStates[i] = PartState{};
    block->DetachWords[i] = 0;
    if (model && i < model->NodeCount) block->PartStates[i].Kind = ControlKind(model->Nodes[i]);
  }
}

void UpdateBreakableParts(PartStateBlock* b, float dt, float force, float waterLevel) {
  MoxModel* m = b->ModelData;
  if (b->PartCount <= 1 || !m || ModelAt(b->Model) != m || !m->Nodes) return;
  // 1. and 2. The flap timer and the spin that starts it.
  if (b->FlapTimer > 0.0f) {
    b->FlapTimer -= dt;
    if (b->FlapTimer <= 0.0f) b->FlapTimer = -1.0f;
  } else if (b->FlapTimer < 0.0f) {
    b->FlapTimer += dt;
    if (b->FlapTimer > 0.0f) b->FlapTimer = 0.0f;
  }
  // Once flapping ends the timer climbs from -1 to 0. New time over old time fades the angles in a
  // straight line: going from -0.5 to -0.4 gives 0.8. At timer 0 the factor is 0 and the part is
  // shut.
  const float damp =
      b->FlapTimer < 0.0f && b->FlapTimer - dt != 0.0f ? b->FlapTimer / (b->FlapTimer - dt) : 0.0f;
  const Vec3 w = b->Body ? b->Body->angularVelocity : Vec3{0, 0, 0};
  if (w.x * w.x + w.z * w.z > 9.0f || LengthSq(w) > 25.0f) {
    if (b->SpinTimer > 0.0f) {
      b->SpinTimer -= dt;
      if (b->SpinTimer <= 0.0f) b->FlapTimer = 3.0f;
    }
    // Fast spin has to last about 0.1 before flapping is set to 3. The timer is then armed again,
    // so lasting spin keeps renewing it.
    if (b->SpinTimer <= 0.0f) b->SpinTimer = 0.1f;
  } else {
    b->SpinTimer = 0.0f;
  }
  if (b->FlapTimer > 0.0f && b->FlapTimer < 1.0f && LengthSq(w) > 4.0f) b->FlapTimer = 1.0f;
  // 3. The node frames for the body's pose (model space; the body turns them).
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  TransformNodeHierarchy(m, kIdentity, 0, reinterpret_cast<const NodeControl*>(b->NodeStates));
  // 4.
  const int32_t before = b->SettleSteps;
  b->SettleSteps = std::max(b->SettleSteps - 1, 0);
  // InitBreakableParts sets 2, so the first update only computes the node frames and the second is
  // the first to move parts.
  if (before >= 2) return;
  // 5.
  const int32_t parts = std::min(b->PartCount, m->NodeCount);
  for (int32_t i = 1; i < parts; ++i) {
    PartState& p = b->PartStates[i];
    bool kick = false;
    if (p.Loosening > kKick) {
      kick = true;
      p.Loosening -= 99.0f;
    }
    if (p.Kind == 0 || p.Kind == 4 || p.State < 0) {
      // Kind 4 holds for one update: then the part and its group are plain.
      if (p.Kind == 4) p.Kind = m->Nodes[i].Words[3] = 0;
      continue;
    }
    const uint32_t flags = m->Nodes[i].Flags;
    bool swinging = false;
    if (p.State == 0) {
      if (p.Loosening > 0.5f || force >= 100.0f) {
        p.State = 1;
        if (!p.Marked) HideSubtree(*m, *b, i, 0);
      } else if (flags & kFlapsAttached) {
        if (b->FlapTimer > 0.0f) {
          swinging = true;
        } else {
          for (int k = 0; k < 3; ++k) {
            p.AngularVelocity[k] *= damp;
            p.Angle[k] *= damp;
            p.LastPointVelocity[k] *= damp;
            p.LastBodySpin[k] *= damp;
            b->NodeStates[i].Angles[k] *= damp;
          }
        }
        if (!swinging) continue;
      } else {
        continue;
      }
    }
    if (p.State == 1 && (p.Loosening > 2.0f || force >= 100.0f) && !(flags & kNeverDetaches)) {
      Detach(*m, *b, i, kick, waterLevel, 0);
      continue;
    }
    Swing(*m, *b, i, dt, kick);
  }
}
