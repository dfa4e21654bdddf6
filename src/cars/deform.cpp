/*
 * Bends a model's vertices and parts around a contact point and keeps a doubly linked list of the
 * changes, from which an earlier shape can be rebuilt. DeformMeshAtImpact locks the buffers,
 * DeformMeshArrays does the bending, and RecordHistory merges the changed vertices into the tail
 * node or appends a new one. A node holds vertex differences but a full set of part states, so
 * restoring starts from the undeformed copy and replays nodes in order. Current names the node the
 * mesh shows; code that edits the list or the mesh has to keep it in step.
 */
#include "cars/deform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "cars/car_build.h"
#include "cars/car_record.h"
#include "cars/damage_tunables.h"
#include "frame/random.h"
#include "platform/sys.h"
#include "render/models/mox_model.h"
#include "state/engine_frame.h"
#include "state/race_info.h"
#include "state/race_state.h"
#include "world/effects/pool_particles.h"

namespace {

// Free physical memory below which no history is kept.
constexpr uint64_t kHistoryMemoryFloor = 0xC00000;
// A model part hidden by a dent: the sign bit of its enable word.
constexpr int16_t kPartHiddenBit = int16_t(0x8000);
// Marker kinds that a dent never hides.

// A random byte from a multiple of the shared generator's state.
inline uint32_t RandomByte(uint32_t& s) {
  // The byte comes from bits 8 to 15 because the lowest bits are useless: 52137 leaves remainder 1
  // when divided by 8, so the low three bits of the state never change.
  s *= 52137u;
  return (s >> 8) & 0xFF;
}

// Node frame (row form, translation in row 3) helpers.
inline Vec3 DirToNode(const float* w, const Vec3& v) {
  // Dividing by the squared row length undoes the node's scale as well as its rotation, provided
  // the rows are perpendicular. With row (2, 0, 0) and v (4, 0, 0) the result is 8 / 4 = 2, and 2
  // times the row gives v again. A collapsed row yields 0 instead of a division by zero.
  Vec3 out;
  float* o = &out.x;
  for (int r = 0; r < 3; ++r) {
    const Vec3 row{w[r * 4], w[r * 4 + 1], w[r * 4 + 2]};
    const float l2 = LengthSq(row);
    o[r] = l2 > 1e-12f ? Dot(v, row) / l2 : 0.0f;
  }
  return out;
}
inline Vec3 ToNode(const float* w, const Vec3& p) {
  return DirToNode(w, Vec3{p.x - w[12], p.y - w[13], p.z - w[14]});
}

inline bool Finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The vertex range of node n, or false when it draws nothing.
bool NodeVertices(const MoxModel& m, int32_t n, int32_t& first, int32_t& last) {
  // The groups of a node are taken to cover one unbroken run of vertices, so the first group's
  // start and the last group's end bound it, both inclusive. The range is checked against
  // VertexCount because callers index the vertex arrays with it directly.
  const MoxNode& node = m.Nodes[n];
  if (node.FirstGroup < 0 || node.GroupCount <= 0) return false;
  first = m.Groups[node.FirstGroup].FirstVertex;
  last = m.Groups[node.FirstGroup + node.GroupCount - 1].LastVertex;
  return first <= last && first >= 0 && last < m.VertexCount;
}

// Emits sparks at a rate that grows with impact and scraping speed, independent of the frame rate.
// SparkClock is the time up to which sparks are paid for. At rate 50 the interval is 0.02; a clock
// 0.05 behind gives floor(2.5) + 1 = 3 sparks and moves on by 0.06, so a call at the same moment
// then gives none.
void SpawnSparks(const DeformImpact& im, DeformHistory* h) {
  const float scrape = Length(im.Slide);
  // Limits the debt after a long pause to half a second, and also pulls back a clock that lies far
  // ahead, for instance after the race clock was reset.
  h->SparkClock = std::clamp(h->SparkClock, RaceClock - 0.5f, RaceClock + 0.5f);
  h->SparkClock2 = std::clamp(h->SparkClock2, RaceClock - 0.5f, RaceClock + 0.5f);
  const float rate = std::fabs(Dot(im.Normal, im.VelocityChange)) * scrape;
  // Written as a negated comparison so that a NaN rate leaves here too, before it reaches the
  // division and the clocks.
  if (!(rate > 0.01f)) return;
  const float interval = std::max(1.0f / rate, 0.001f);
  const int n = int(std::clamp(std::floor((RaceClock - h->SparkClock) / interval) + 1.0f, 0.0f, 100.0f));
  h->SparkClock += float(n) * interval;
  Vec3 world = im.Point;
  // Body positions are in units ten times as large as those of the impact point.
  if (h->Body) world += h->Body->position * 10.0f;
  if (scrape >= 0.5f) {
    // The generator runs on a local copy that is written back once after the loop, so nothing
    // inside the loop may draw through RandomInt.
    uint32_t s = g_RandomState.load(std::memory_order_relaxed);
    for (int k = 0; k < n; ++k) {
      // The sum of two bytes favours the middle: each axis scatters up to about 2.5 units, with
      // small offsets the likeliest. Dropping the part along the normal then keeps the start
      // points in the contact plane.
      Vec3 p{(float(RandomByte(s) + RandomByte(s)) - 255.0f) * 0.0098f,
             (float(RandomByte(s) + RandomByte(s)) - 255.0f) * 0.0098f,
             (float(RandomByte(s) + RandomByte(s)) - 255.0f) * 0.0098f};
      p -= im.Normal * Dot(p, im.Normal);
      const float spread = (scrape + 10.0f) * 0.00098f;
      // The vertical part subtracts 63 instead of 255, so it runs from -63 to 447 before scaling
      // and most sparks fly upwards.
      Vec3 r{(float(RandomByte(s) + RandomByte(s)) - 255.0f) * spread,
             (float(RandomByte(s) + RandomByte(s)) - 63.0f) * 0.00098f * (0.1f * scrape + 10.0f),
             (float(RandomByte(s) + RandomByte(s)) - 255.0f) * spread};
      // Between 0.5 and 1.0: the share of the random velocity along the normal that is taken away,
      // so sparks mostly skim the surface.
      const float push = 0.5f + float(RandomByte(s)) * 0.00196f;
      const Vec3 v = im.Slide + r - im.Normal * (Dot(r, im.Normal) * push);
      PoolParticleSpawn sp{};
      sp.Type = kPoolSpark;
      s *= 52137u;
      sp.LifeMs = uint16_t(768 + ((s >> 8) & 511));
      const Vec3 at = world + p;
      sp.Position[0] = at.x, sp.Position[1] = at.y, sp.Position[2] = at.z;
      sp.Velocity[0] = v.x, sp.Velocity[1] = v.y, sp.Velocity[2] = v.z;
      sp.Size = 0.75f;
      sp.Colour = 0xffffa040u;
      SpawnPoolParticle(sp);
    }
    g_RandomState.store(s, std::memory_order_relaxed);
  }
  // No particle comes from this second clock. It only sets how many RandomInt results, at most 25,
  // are drawn and dropped below.
  const int p =
      int(std::clamp(std::floor((RaceClock - h->SparkClock2) / (2.0f * interval)) + 1.0f, 0.0f, 25.0f));
  h->SparkClock2 += float(p) * interval;
  if (scrape >= 0.5f)
    for (int k = 0; k < p; ++k) RandomInt();
}

// The parts (markers) of the model as a node stores them.
void CaptureParts(const MoxModel& m, std::vector<DeformPartState>& out) {
  // Every part is stored, moved or not, so a single node is enough to restore them all. A part
  // counts as shown while the sign bit of its enable word is clear.
  out.resize(size_t(m.MarkerCount));
  for (int32_t i = 0; i < m.MarkerCount; ++i) {
    const MoxMarker& k = m.Markers[i];
    std::memcpy(out[size_t(i)].Position, k.Position, sizeof k.Position);
    out[size_t(i)].Shown = k.Enable >= 0;
  }
}

void ApplyParts(MoxModel& m, const std::vector<DeformPartState>& in) {
  // The smaller count guards against a stored list that does not match the model. Only the sign
  // bit of Enable is changed; its other bits stay as the model has them.
  const int32_t n = std::min<int32_t>(m.MarkerCount, int32_t(in.size()));
  for (int32_t i = 0; i < n; ++i) {
    MoxMarker& k = m.Markers[i];
    std::memcpy(k.Position, in[size_t(i)].Position, sizeof k.Position);
    if (in[size_t(i)].Shown)
      k.Enable = int16_t(k.Enable & 0x7FFF);
    else
      k.Enable = int16_t(k.Enable | kPartHiddenBit);
  }
}

// Stores the vertices in `changed` (ascending) as the newest history state.
void RecordHistory(DeformHistory* h, MoxModel& m, const std::vector<uint32_t>& changed, const MoxVertex* v,
                   const float* paint) {
  if (!ReplayRecording) return;
  if (platform::GetMemoryStatus().availPhys < kHistoryMemoryFloor) return;
  const float now = ReplayRecordClock;
  DeformNode* node = h->Tail;
  bool fresh = false;
  try {
    // Several dents at the same record time share one node; a new one starts only when the
    // recording clock has moved past the tail.
    if (!node || node->Time < now) {
      node = new DeformNode;
      fresh = true;
      node->Time = now;
    }
    // A node reused at the same time gets the new changes merged into its
    // own (the later value wins).
    std::vector<uint32_t> idx;
    // The merged lists are built beside the node and swapped in at the end, since a swap cannot
    // fail. If memory runs out halfway, a reused node still holds its old, consistent state.
    std::vector<DeformVertexState> vals;
    const std::vector<uint32_t>& oldIdx = node->Indices;
    idx.reserve(oldIdx.size() + changed.size());
    vals.reserve(oldIdx.size() + changed.size());
    size_t a = 0, b = 0;
    auto stateOf = [&](uint32_t i) {
      DeformVertexState s;
      std::memcpy(s.Position, v[i].Position, sizeof s.Position);
      std::memcpy(s.Normal, v[i].Normal, sizeof s.Normal);
      s.Paint = paint ? paint[i] : 0.0f;
      return s;
    };
    // Merges two ascending index lists without duplicates. Old {2, 5, 9} and changed {5, 7} become
    // {2, 5, 7, 9}, with 5 taken from the current mesh. Restoring and trimming rely on one entry
    // per vertex and on this order.
    while (a < oldIdx.size() || b < changed.size()) {
      if (b == changed.size() || (a < oldIdx.size() && oldIdx[a] < changed[b])) {
        idx.push_back(oldIdx[a]);
        vals.push_back(node->Vertices[a]);
        ++a;
      } else {
        if (a < oldIdx.size() && oldIdx[a] == changed[b]) ++a;
        idx.push_back(changed[b]);
        vals.push_back(stateOf(changed[b]));
        ++b;
      }
    }
    std::vector<DeformPartState> parts;
    CaptureParts(m, parts);
    node->Indices.swap(idx);
    node->Vertices.swap(vals);
    node->PartStates.swap(parts);
    node->HasVertices = true;
  } catch (const std::bad_alloc&) {
    // A fresh node is not linked yet and can simply go; a reused one belongs to the list and must
    // stay.
    if (fresh) delete node;
    return;
  }
  if (fresh) {
    node->Prev = h->Tail;
    if (h->Tail)
      h->Tail->Next = node;
    else
      h->Head = node;
    h->Tail = node;
  }
  h->Current = node;
}

// Puts the rest shape back without touching the history. A part's rest position is the translation
// of its own matrix, which dents leave alone.
void WriteUndeformed(MoxModel& m, MoxVertex* v, float* paint) {
  // Without a locked vertex array (no buffer, or the lock failed) only the
  // markers go back.
  if (m.VertexCopy && v)
    for (int32_t i = 0; i < m.VertexCount; ++i) {
      std::memcpy(v[i].Position, m.VertexCopy[i].Position, 12);
      std::memcpy(v[i].Normal, m.VertexCopy[i].Normal, 12);
    }
  if (paint) std::fill(paint, paint + m.VertexCount, 0.0f);
  for (int32_t i = 0; i < m.MarkerCount; ++i) {
    MoxMarker& k = m.Markers[i];
    k.Position[0] = k.Matrix[12], k.Position[1] = k.Matrix[13], k.Position[2] = k.Matrix[14];
    k.Enable = int16_t(k.Enable & 0x7FFF);
  }
  m.Deformed = 0;
}

// Locks the model's buffers around `fn(vertices, paint)`.
template <typename Fn>
void WithLockedMesh(MoxModel& m, Fn fn) {
  // `fn` does not run at all when the vertex buffer cannot be locked, and nothing reports this;
  // callers set a flag inside `fn` to find out. A failed paint lock is milder: `fn` then runs with
  // a null paint array.
  void* vdata = nullptr;
  if (!m.VertexBuffer || gfx::FAILED(m.VertexBuffer->Lock(0, 0, &vdata, 0)) || !vdata) return;
  void* pdata = nullptr;
  if (m.DamageStream && gfx::FAILED(m.DamageStream->Lock(0, 0, &pdata, 0))) pdata = nullptr;
  fn(static_cast<MoxVertex*>(vdata), static_cast<float*>(pdata));
  if (pdata) m.DamageStream->Unlock();
  m.VertexBuffer->Unlock();
}

}  // namespace

// Two strengths drive the work: hStrength from the velocity change bends the mesh, kSlide from the
// scraping colours the paint. Vertices are handled in their node's own frame, so the impact is
// converted again for each node.
float DeformMeshArrays(const DeformImpact& impact, DeformHistory* h, MoxVertex* verts, float* paint) {
  // Comes before the early returns so that light scrapes and cars without a usable model still
  // throw sparks.
  SpawnSparks(impact, h);
  MoxModel* model = ModelAt(h->Model);
  if (!model || !model->Nodes) return 0.0f;
  MoxModel& m = *model;
  const float f = h->DeformFactor > 0.0f ? h->DeformFactor : 1.0f;
  const float speed = Length(impact.VelocityChange);
  const float slide = paint ? (speed + 0.5f) * Length(impact.Slide) * 0.2f : 0.0f;
  const float hStrength = f * speed;
  const float kSlide = f * slide;
  if (!(hStrength > 40.0f) && !(kSlide > 5.0f)) return 0.0f;
  // The factor f cancels out: the result is AmountFactor times the speed change, however soft or
  // stiff the mesh is.
  const float amount = h->AmountFactor / f * hStrength;
  if (!GameSwitches.DamageOn) return amount;
  // The dent radius follows the strength between two stops: 4 up to a strength of 200, 6 at 300,
  // and 10 from 500 on.
  const float r1 = std::clamp(0.02f * hStrength, 4.0f, 10.0f);
  const float r2 = std::clamp(0.01f * kSlide, 4.0f, 10.0f);
  const float d1 = hStrength - 40.0f;
  // Below a strength of 40 neither mesh nor paint changes, even when the slide passed the test
  // above. From here on d1 is not negative, so vertices are not pulled against the impact.
  if (d1 < 0.0f) return amount;
  const float d2 = std::max(kSlide - 5.0f, 0.0f);
  if (!m.VertexCopy || !verts) return amount;  // nothing to dent, or nothing to limit the dents against

  // The impact in the model's frame.
  Vec3 point = impact.Point, dir = NormalizeSafe(impact.VelocityChange);
  if (h->Body) {
    point = MulCol(h->Body->rotation, point);
    dir = MulCol(h->Body->rotation, dir);
  }
  // A single NaN here would spread to every vertex in reach and then into the history.
  if (!Finite(point) || !Finite(dir)) return amount;
  const NodeControl* controls =
      h->Parts ? reinterpret_cast<const NodeControl*>(h->Parts->NodeStates) : nullptr;
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Fills node.World for the loop below. The identity as root keeps the matrices in the model's
  // frame, where the impact now is, and the controls place moved parts where they are drawn.
  if (m.NodeCount > 0) TransformNodeHierarchy(&m, kIdentity, 0, controls);
  m.Deformed = 1;

  const bool breakable = h->Parts && h->Parts->PartCount > 1;
  // The furthest a vertex may stray from its rest place, before the factor 1.1 between the axles
  // or 1.5 beyond them. A DeformFactor of 1 gives 1.0, one of 4 gives 1.6.
  const float baseLimit = (std::sqrt(f) * 0.6f + 0.4f);
  std::vector<uint32_t> changed;
  for (int32_t n = 0; n < m.NodeCount; ++n) {
    MoxNode& node = m.Nodes[n];
    const float* w = node.World;
    const Vec3 p = ToNode(w, point);
    const Vec3 d = DirToNode(w, dir);
    // Nodes that stand still under the drawing's controls dent; the rigid
    // ones (control kind 2: turning wheels and axles) only report.
    const bool rigid = ControlKind(node) == 2;
    float groupMax = 0.0f;
    if (breakable) {
      const Vec3 axis{w[4], w[5], w[6]};
      const float al = Length(axis);
      // A base load for each breakable node, whatever its distance from the contact. It is doubled
      // when the impact runs along the node's second axis compared with across it: at d1 = 100,
      // 0.05 against 0.025.
      groupMax = al < 0.001f ? 0.0f : (std::fabs(Dot(axis * (1.0f / al), dir)) + 1.0f) * 0.5f * d1 * 0.0005f;
    }
    int32_t first, last;
    const bool hasVerts = NodeVertices(m, n, first, last);
    if (hasVerts) {
      for (int32_t i = first; i <= last; ++i) {
        MoxVertex& vx = verts[i];
        const Vec3 vp{vx.Position[0], vx.Position[1], vx.Position[2]};
        const Vec3 rel = vp - p;
        float e = Length(rel);
        bool touched = false;
        if (e < r2 && paint && d2 > 0.0f) {
          // Paint damage falls off linearly to the edge of r2 and adds up over hits. Halfway out
          // with d2 = 100 it grows by 0.5 * 100 * 0.002 = 0.1. Rigid nodes get it too.
          paint[i] += (r2 - e) / r2 * d2 * 0.002f;
          touched = true;
        }
        if (e < r1) {
          // A vertex exactly at the contact point has no direction of its
          // own: it moves along the impact alone.
          const Vec3 D = e > 1e-6f ? rel * (1.0f / (5.0f * e)) + d : d;
          const float dl = Length(D);
          if (dl > 1e-6f) {
            // Dividing by the length of D makes the shift depend on strength and distance alone.
            // With f = 1 and a speed change of 140, d1 is 100 and r1 is 4; a vertex at the contact
            // point moves 1.66 * 4 * 100 * 0.002 = 1.33, which is cut to 1.1 between the axles and
            // stays whole beyond them.
            const float m0 =
                ((std::cos(3.5f * e) + std::cos(e)) * 0.33f + 1.0f) * (r1 - e) * d1 * 0.02f / dl * 0.1f;
            // Taken before the rigid test, so a turning wheel keeps its shape but still loosens.
            groupMax = std::max(groupMax, std::fabs(m0));
            if (!rigid) {
              const float z = m.VertexCopy[i].Position[2];
              const bool between = z >= h->RearAxleZ && z <= h->FrontAxleZ;
              const float c = baseLimit * (between ? 1.1f : 1.5f);
              Vec3 np = vp + D * m0;
              const Vec3 rest{m.VertexCopy[i].Position[0], m.VertexCopy[i].Position[1],
                              m.VertexCopy[i].Position[2]};
              // Measured from the undeformed copy, not from the present place, so repeated hits
              // cannot push a vertex past the limit.
              const Vec3 off = np - rest;
              const float ol = Length(off);
              if (ol > c) {
                np = rest + off * (c / ol);
                e = c / ol;
              }
              const float q = std::min(((std::cos(3.5f * e) + std::cos(e) + 2.0f) * 0.3f + 1.0f) * (r1 - e) /
                                           r1 * d1 * 0.05f,
                                       10.0f) *
                              0.05f;
              // Random tilt for the normal only: the dented surface catches the light unevenly
              // while its shape stays smooth.
              const float w1 = float(RandomInt() % 200) - 100.0f;
              const float w2 = float(RandomInt() % 200) - 100.0f;
              const float w3 = float(RandomInt() % 200) - 100.0f;
              const Vec3 nrm{vx.Normal[0], vx.Normal[1], vx.Normal[2]};
              const Vec3 nn = NormalizeSafe(nrm - D * (q * 0.2f) + Vec3{w1, w2, w3} * (q * 0.005f));
              if (Finite(np) && Finite(nn)) {
                vx.Position[0] = np.x, vx.Position[1] = np.y, vx.Position[2] = np.z;
                vx.Normal[0] = nn.x, vx.Normal[1] = nn.y, vx.Normal[2] = nn.z;
                touched = true;
              }
            }
          }
        }
        if (touched) changed.push_back(uint32_t(i));
      }
    }
    // The model parts hung on this node move with the dent.
    if (!rigid) {
      // Parts form a chain through NextMarker that ends at an index outside the marker array.
      // Hidden parts are passed over, so a later dent neither moves them nor brings them back.
      for (int32_t k = node.FirstMarker; k >= 0 && k < m.MarkerCount; k = m.Markers[k].NextMarker) {
        MoxMarker& part = m.Markers[k];
        if (part.Enable < 0) continue;
        const Vec3 pp{part.Position[0], part.Position[1], part.Position[2]};
        const Vec3 rel = pp - p;
        const float e = Length(rel);
        if (!(e < r1)) continue;
        const Vec3 D = e > 1e-6f ? rel * (1.0f / (5.0f * e)) + d : d;
        const float dl = Length(D);
        if (dl <= 1e-6f) continue;
        // The same falloff as for vertices with a slightly weaker wave, 0.25 instead of 0.33, so a
        // part roughly follows the surface around it.
        const float m0 =
            ((std::cos(3.5f * e) + std::cos(e)) * 0.25f + 1.0f) * (r1 - e) * d1 * 0.02f / dl * 0.1f;
        const Vec3 rest{part.Matrix[12], part.Matrix[13], part.Matrix[14]};
        const bool between = rest.z >= h->RearAxleZ && rest.z <= h->FrontAxleZ;
        const float c = baseLimit * (between ? 1.1f : 1.5f);
        Vec3 np = pp + D * m0;
        const Vec3 off = np - rest;
        const float ol = Length(off);
        if (ol > c) np = rest + off * (c / ol);
        if (!Finite(np)) continue;
        part.Position[0] = np.x, part.Position[1] = np.y, part.Position[2] = np.z;
        // The distance counts from the rest place, so several small dents together can hide a
        // part. The two kinds named here move along but stay visible.
        if (Length(np - rest) > 0.2f && part.Kind != kExtraWreckSmoke && part.Kind != kExtraExhaust)
          part.Enable = int16_t(part.Enable | kPartHiddenBit);
      }
    }
    if (breakable && !ReplayMode && hasVerts && n < h->Parts->PartCount) {
      // Part states are indexed by node number. Larger nodes loosen less: with groupMax 0.4,
      // radius 4 and the default CrashGear of 0.25, the gain is 0.4 / 2 * 0.25 = 0.05.
      const float size = NodeRadius(node);
      if (size > 0.0f)
        h->Parts->PartStates[n].Loosening += groupMax / std::sqrt(size) * DamageTunables.CrashGear;
    }
  }
  // Nodes are visited in their own order, which need not be vertex order, and ranges may overlap;
  // the history merge needs ascending indices without repeats.
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  RecordHistory(h, m, changed, verts, paint);
  return amount;
}

// Runs the dent exactly once, with or without arrays. Without them the mesh stays as it is, but
// sparks and the returned amount still come about.
float DeformMeshAtImpact(const DeformImpact& impact, DeformHistory* history) {
  MoxModel* model = ModelAt(history->Model);
  if (!model || !model->VertexBuffer) return DeformMeshArrays(impact, history, nullptr, nullptr);
  float amount = 0.0f;
  bool locked = false;
  WithLockedMesh(*model, [&](MoxVertex* v, float* paint) {
    locked = true;
    amount = DeformMeshArrays(impact, history, v, paint);
  });
  if (!locked) amount = DeformMeshArrays(impact, history, nullptr, nullptr);
  return amount;
}

// Works from the oldest node forwards and leaves at least one. With nodes at 1, 2, 3 and 5 and
// time 3, the nodes 1 and 2 are folded into 3, which becomes the head.
void TrimDeformHistory(DeformHistory* h, float time) {
  while (h->Head && h->Head->Next && h->Head->Next->Time <= time) {
    DeformNode* old = h->Head;
    DeformNode* next = old->Next;
    // The successor counts from the old head's state: fold what it does not
    // change itself into it, unless it marks the mesh as whole again.
    if (next->HasVertices && old->HasVertices) {
      // The successor's value wins where both have a vertex. Part states need no folding because
      // each dent node carries all of them.
      std::vector<uint32_t> idx;
      std::vector<DeformVertexState> vals;
      idx.reserve(old->Indices.size() + next->Indices.size());
      vals.reserve(idx.capacity());
      size_t a = 0, b = 0;
      while (a < old->Indices.size() || b < next->Indices.size()) {
        if (b == next->Indices.size() || (a < old->Indices.size() && old->Indices[a] < next->Indices[b])) {
          idx.push_back(old->Indices[a]);
          vals.push_back(old->Vertices[a]);
          ++a;
        } else {
          if (a < old->Indices.size() && old->Indices[a] == next->Indices[b]) ++a;
          idx.push_back(next->Indices[b]);
          vals.push_back(next->Vertices[b]);
          ++b;
        }
      }
      next->Indices.swap(idx);
      next->Vertices.swap(vals);
    }
    // Current may point at the node about to be deleted; its content now lives in the successor.
    if (h->Current == old) h->Current = next;
    next->Prev = nullptr;
    h->Head = next;
    delete old;
  }
}

void RestoreMeshArrays(DeformHistory* h, bool freeAll, MoxVertex* v, float* paint) {
  MoxModel* model = ModelAt(h->Model);
  if (model && v) WriteUndeformed(*model, v, paint);
  if (freeAll) {
    FreeDeformHistory(h);
    return;
  }
  // A marker is needed only after a dent: with an empty history or a marker already at the tail,
  // the list says the mesh is whole as it stands.
  if (ReplayMode || !h->Tail || !h->Tail->HasVertices) return;
  DeformNode* marker = new (std::nothrow) DeformNode;
  if (!marker) return;
  // On the recording's time line like every other node (the playback clock
  // stands still while a race is recorded).
  marker->Time = ReplayRecordClock;
  marker->Prev = h->Tail;
  h->Tail->Next = marker;
  h->Tail = marker;
  h->Current = marker;
}

// The history step runs either inside the lock or after it, not both; hence the early return once
// the buffers were locked.
void RestoreDeformedMesh(DeformHistory* h, bool freeAll) {
  MoxModel* model = ModelAt(h->Model);
  if (model && model->VertexBuffer) {
    bool locked = false;
    WithLockedMesh(*model, [&](MoxVertex* v, float* paint) {
      locked = true;
      RestoreMeshArrays(h, freeAll, v, paint);
    });
    if (locked) return;
  }
  // RestoreMeshArrays leaves the model alone without a vertex array, so the parts are put back
  // here first.
  if (model) WriteUndeformed(*model, nullptr, nullptr);
  RestoreMeshArrays(h, freeAll, nullptr, nullptr);
}

// Finds the newest node not later than `time` and rebuilds the mesh from it. A time before the
// first node finds none and gives the undeformed mesh.
void RestoreTimeArrays(DeformHistory* h, float time, MoxVertex* v, float* paint) {
  DeformNode* node = h->Tail;
  while (node && node->Time > time) node = node->Prev;
  // Skips the rebuild when playback is still within the same node's span, the usual case from
  // frame to frame.
  if (node && node == h->Current) return;
  h->Current = node;
  MoxModel* model = ModelAt(h->Model);
  if (!model || !v) return;
  // The undeformed mesh, then every change from the last whole state on.
  WriteUndeformed(*model, v, paint);
  if (!node || !node->HasVertices) return;
  // Goes back to the first dent after the last whole marker. For dent A, marker, dents B and C,
  // restoring C applies B and then C; A was repaired and stays out. The order matters because
  // later values overwrite earlier ones.
  DeformNode* from = node;
  while (from->Prev && from->Prev->HasVertices) from = from->Prev;
  for (DeformNode* n = from;; n = n->Next) {
    for (size_t k = 0; k < n->Indices.size(); ++k) {
      const uint32_t i = n->Indices[k];
      if (int64_t(i) >= model->VertexCount) continue;
      std::memcpy(v[i].Position, n->Vertices[k].Position, 12);
      std::memcpy(v[i].Normal, n->Vertices[k].Normal, 12);
      if (paint) paint[i] = n->Vertices[k].Paint;
    }
    if (n == node) break;
  }
  // The target node's parts are enough, as each dent node stores them all.
  ApplyParts(*model, node->PartStates);
  model->Deformed = 1;
}

void RestoreDeformForTime(DeformHistory* h, float time) {
  MoxModel* model = ModelAt(h->Model);
  if (model && model->VertexBuffer) {
    bool locked = false;
    WithLockedMesh(*model, [&](MoxVertex* v, float* paint) {
      locked = true;
      RestoreTimeArrays(h, time, v, paint);
    });
    if (locked) return;
  }
  RestoreTimeArrays(h, time, nullptr, nullptr);
}

// Counts capacities rather than sizes, because merged lists reserve room for both inputs and may
// keep more than they use.
size_t DeformHistoryBytes(const DeformHistory& h) {
  size_t bytes = 0;
  for (const DeformNode* n = h.Head; n; n = n->Next)
    bytes += sizeof(DeformNode) + n->Indices.capacity() * sizeof(uint32_t) +
             n->Vertices.capacity() * sizeof(DeformVertexState) +
             n->PartStates.capacity() * sizeof(DeformPartState);
  return bytes;
}
