#include "ai/race_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "ai/track_objects.h"
#include "frame/byte_reader.h"
#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "frame/math3d.h"
#include "render/models/instance_queue.h"
#include "state/race_info.h"

RaceLinePoint* RaceLine = nullptr;
int32_t RaceLineCount = 0;
bool RaceLineClosed = false;
float RaceLineLength = 0;
float RaceLineKiLength = 0;
char RaceLinePath[128] = "";
SectionGate* SectionGates = nullptr;
int32_t SectionGateCount = 0;
StartPoseRecord StartPose = {{0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}};
int32_t StartGantryModels[kGantryModelCount] = {-1, -1, -1, -1};

namespace {

constexpr uint32_t kHeaderSize = 16;
constexpr uint32_t kSectionRecordSize = 12;
constexpr int32_t kMaxPoints = 32767;   // corner marks name points with 16-bit indices
constexpr int32_t kMaxSections = 4096;  // a gate names its section in 12 bits

int32_t g_PointTotal = 0;  // points in the array (the file's N)

bool Fail(GameFile* f, const char* path, const char* why) {
  DebugLog("Race line %s: %s; not loaded\n", path, why);
  CloseGameFile(f);
  FreeRaceLine();
  return false;
}

void SetLengths() {
  RaceLineLength = RaceLine[RaceLineCount].Dist;
  RaceLineKiLength = RaceLine[RaceLineCount].KiDist;
}

// Sections and gates of a version 0x10001 file: sections without gates are
// dropped and every gate carries the index of its section. Null when they
// are good, else why not.
const char* ReadSections(GameFile* f, int32_t points) {
  uint8_t h[16];
  if (ReadGameFile(f, h, 16) != 16) return "section header cut short";
  const ByteReader header(h);
  const int32_t sections = header.S32(4), gates = header.S32(8);
  if (sections <= 0 || gates <= 0) return nullptr;
  if (sections > kMaxSections) return "more than 4096 sections";
  if (uint64_t(sections) * kSectionRecordSize + uint64_t(gates) * sizeof(SectionGate) > f->left)
    return "sections cut short";
  TrackSections = new (std::nothrow) TrackSection[size_t(sections)]();
  SectionGates = new (std::nothrow) SectionGate[size_t(gates)];
  if (!TrackSections || !SectionGates) return "no memory for the sections";
  uint8_t r[kSectionRecordSize];
  const ByteReader record(r);
  for (int32_t i = 0; i < sections; ++i) {
    ReadGameFile(f, r, kSectionRecordSize);
    TrackSection& s = TrackSections[i];
    s.FirstPoint = record.U16(0);
    s.EndPoint = record.U16(2);
    s.FirstGate = record.U16(4);
    s.GateCount = record.U16(6);
    s.SectionWord = record.U32(8);
    if (s.FirstPoint >= points) return "a section starts past the points";
    if (int32_t(s.FirstGate) + s.GateCount > gates) return "a section's gates run past the gates";
  }
  ReadGameFile(f, SectionGates, uint32_t(gates) * uint32_t(sizeof(SectionGate)));
  SectionGateCount = gates;
  int32_t kept = 0;
  for (int32_t i = 0; i < sections; ++i) {
    TrackSection s = TrackSections[i];
    for (uint32_t& c : s.GateColour) c = 0xFF00FF00u;
    for (float& p : s.Phase) p = -1.0f;
    const RaceLinePoint& first = RaceLine[s.FirstPoint];
    for (int32_t g = s.FirstGate; g < s.FirstGate + s.GateCount; ++g) {
      SectionGate& gate = SectionGates[g];
      if (gate.Delay > s.MaxDelay) s.MaxDelay = gate.Delay;
      gate.GateFlags = (gate.GateFlags & 0xFFFFF) | uint32_t(i) << 20;
      if (first.OnRoad != 0) {  // stand beside the road, along the gate's right axis
        const float side = (gate.GateFlags & 1) ? 15.0f : -15.0f;
        for (int k = 0; k < 3; ++k) gate.Pos[k] += gate.Axes[k * 3] * side;
      }
    }
    if (s.GateCount == 0) continue;
    for (int32_t g = s.FirstGate; g < s.FirstGate + s.GateCount; ++g)
      SectionGates[g].GateFlags = (SectionGates[g].GateFlags & 0xFFFFF) | uint32_t(kept) << 20;
    TrackSections[kept++] = s;
  }
  TrackSectionCount = kept;
  return nullptr;
}

// Reads the open file and closes it.
bool ReadRaceLine(GameFile* f, const char* path) {
  uint8_t h[kHeaderSize];
  if (ReadGameFile(f, h, kHeaderSize) != kHeaderSize) return Fail(f, path, "header cut short");
  const ByteReader header(h);
  const int32_t n = header.S32(0);
  const bool closed = header.U32(4) != 0;
  const int32_t version = header.S32(8);
  const uint32_t recordSize = version < 0x10000 ? 72 : 76;
  // A closed line of N points has N - 1 usable ones, an open one N - 2;
  // fewer than one gives no line to drive.
  if (n < (closed ? 2 : 3)) return Fail(f, path, "too few points for a line");
  if (n > kMaxPoints) return Fail(f, path, "more than 32767 points");
  if (uint64_t(n) * recordSize > f->left) return Fail(f, path, "file ends before its points");
  RaceLine = new (std::nothrow) RaceLinePoint[size_t(n)]();
  if (!RaceLine) return Fail(f, path, "no memory");
  g_PointTotal = n;
  uint8_t r[76];
  const ByteReader record(r, recordSize);
  for (int32_t i = 0; i < n; ++i) {
    ReadGameFile(f, r, recordSize);
    RaceLinePoint& p = RaceLine[i];
    record.Floats(p.Pos, 0, 3);
    p.Dist = record.F32(12);
    p.CornerRadius = record.F32(16);
    record.Floats(p.Axes, 20, 9);
    p.KiOffset = record.F32(56);
    p.KiDist = record.F32(60);
    p.LeftLimit = record.S16(64);
    p.RightLimit = record.S16(66);
    p.OnRoad = record.S16(68);
    p.SideMargin = record.S16(70);
    p.SpeedLimits = record.U16(72);  // none in the 72-byte records
  }
  // The distances are wrapped and compared all along the line: one that is
  // not a number of a real track would leave the AI nothing to measure.
  for (int32_t i = 0; i < n; ++i) {
    const RaceLinePoint& p = RaceLine[i];
    if (!(std::fabs(p.Dist) <= kMaxRaceLineDist) || !(std::fabs(p.KiDist) <= kMaxRaceLineDist)) {
      char why[96];
      std::snprintf(why, sizeof why, "point %d has a distance that is not finite or beyond %.0f", i,
                    double(kMaxRaceLineDist));
      return Fail(f, path, why);
    }
  }
  RaceLineClosed = closed;
  RaceLineCount = closed ? n - 1 : n - 2;
  if (version >= 0x10001)
    if (const char* why = ReadSections(f, n)) return Fail(f, path, why);
  CloseGameFile(f);
  std::memcpy(StartPose.Pos, RaceLine[1].Pos, sizeof(StartPose.Pos));
  std::memcpy(StartPose.Axes, RaceLine[1].Axes, sizeof(StartPose.Axes));
  SetLengths();
  if (std::snprintf(RaceLinePath, sizeof RaceLinePath, "%s", path) >= int(sizeof RaceLinePath))
    RaceLinePath[0] = 0;  // too long to remember: read again next time
  return true;
}

// ---- Points and their neighbours ------------------------------------------------

Vec3 PosOf(int32_t i) {
  const float* p = RaceLine[i].Pos;
  return Vec3{p[0], p[1], p[2]};
}
Vec3 AxisOf(const float* axes, int column) {
  return Vec3{axes[column], axes[3 + column], axes[6 + column]};
}
Vec3 RightOf(int32_t i) {
  return AxisOf(RaceLine[i].Axes, 0);
}
Vec3 UpOf(int32_t i) {
  return AxisOf(RaceLine[i].Axes, 1);
}
Vec3 ForwardOf(int32_t i) {
  return AxisOf(RaceLine[i].Axes, 2);
}

// i modulo the usable points.
int32_t Wrap(int32_t i) {
  const int32_t n = RaceLineCount;
  return ((i % n) + n) % n;
}
// Closed lines wrap; open ones clamp to 0 .. hi.
int32_t Neighbour(int32_t i, int32_t hi) {
  return RaceLineClosed ? Wrap(i) : std::clamp(i, int32_t(0), hi);
}

float Curvature(float r) {
  return r != 0 ? 1.0f / r : 0.0f;
}
float Radius(float k) {
  if (k == 0) return 0;
  const float r = 1.0f / k;
  return r > 10000.0f || r < -10000.0f ? 0.0f : r;
}

// The radius of the circle through P, C and Q, measured in the plane of C's
// up axis (see ComputeKiRadii).
float RadiusThrough(const Vec3& p, const Vec3& c, const Vec3& q, const Vec3& up) {
  const Vec3 p1 = p - up * Dot(p - c, up);
  const Vec3 q1 = q - up * Dot(q - c, up);
  float m[9];
  const Vec3 along = q1 - p1;
  MatrixLookDir3(m, &along.x);
  const Vec3 mUp = AxisOf(m, 1), mRight = AxisOf(m, 0);
  const Vec3 p2 = p1 - mUp * Dot(p1 - c, mUp);
  const Vec3 q2 = q1 - mUp * Dot(q1 - c, mUp);
  const float lp = Length(p2 - c), lq = Length(q2 - c);
  if (!(lp > 0) || !(lq > 0)) return 0;  // a neighbour on the point itself
  const float s = (lp + lq) * 0.5f;
  const Vec3 p3 = c + (p2 - c) * (s / lp);
  const Vec3 q3 = c + (q2 - c) * (s / lq);
  const float chord = Length(q3 - p3) / 4;
  const Vec3 toMiddle = (p3 + q3) * 0.5f - c;
  const float h = Length(toMiddle) / 2;
  if (!(h > 0.001f)) return 0;
  float r = chord * chord / h + h;
  if (r < 0.00001f) return 0;
  if (Dot(toMiddle, mRight) < 0) r = -r;
  return r;
}

// The peak test of a corner apex: the curvature falls off (or stays) on both
// sides over `reach` points.
bool IsCurvaturePeak(int32_t i, float r, int reach, bool wrapOpen) {
  const float k = 1.0f / r;
  float below = k, above = k;
  for (int m = 1; m <= reach; ++m) {
    const int32_t a = wrapOpen ? Wrap(i - m) : Neighbour(i - m, RaceLineCount - 1);
    const int32_t b = wrapOpen ? Wrap(i + m) : Neighbour(i + m, RaceLineCount - 1);
    const float ka = Curvature(RaceLine[a].KiRadius), kb = Curvature(RaceLine[b].KiRadius);
    if (k >= 0 ? (ka > below || kb > above) : (ka < below || kb < above)) return false;
    below = ka;
    above = kb;
  }
  return true;
}

// Walks from an apex in `step` direction while the radius keeps its sign,
// stays within `limit` and does not tighten; the last point accepted.
int32_t CornerEnd(int32_t i, float r, int32_t steps, int step, float limit, bool wrap) {
  int32_t at = i;
  float previous = std::fabs(r);
  for (int32_t s = 0; s < steps; ++s) {
    int32_t next = at + step;
    if (wrap) {
      next = Wrap(next);
    } else if (next < 0 || next > RaceLineCount - 1) {
      break;
    }
    const float rn = RaceLine[next].KiRadius;
    if (rn == 0 || std::fabs(rn) > limit || !(rn * r > 0) || std::fabs(rn) < previous) break;
    previous = std::fabs(rn);
    at = next;
  }
  return at;
}

// One smoothing pass of a radius field through its curvature: each point
// takes the radius of the mean that `mean` makes of its own and its two
// neighbours' curvatures, all from before the pass.
template <class Mean>
void SmoothRadii(float RaceLinePoint::*field, Mean mean) {
  if (!RaceLine || RaceLineCount <= 0) return;
  const int32_t n = RaceLineCount;
  std::vector<float> k(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) k[size_t(i)] = Curvature(RaceLine[i].*field);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t prev = Neighbour(i - 1, n - 1), next = Neighbour(i + 1, n - 1);
    RaceLine[i].*field = Radius(mean(k[size_t(prev)], k[size_t(i)], k[size_t(next)]));
  }
}

bool Eligible(int32_t i) {
  return RaceLineClosed || (i >= 3 && i < RaceLineCount - 4);
}

// Writes each apex's index into it and the points before it up to the
// previous apex.
void SpreadApexes(int16_t RaceLinePoint::*field) {
  const int32_t n = RaceLineCount;
  for (int32_t i = 0; i < n; ++i) {
    if (RaceLine[i].*field != -1) continue;
    RaceLine[i].*field = int16_t(i);
    // At most once around: an apex at point 0 writes 0, which reads as
    // "not yet written", and would otherwise be walked past forever.
    int32_t j = i;
    for (int32_t steps = 1; steps < n; ++steps) {
      if (RaceLineClosed) {
        j = Wrap(j - 1);
      } else if (--j < 0) {
        break;
      }
      if (RaceLine[j].*field != 0) break;
      RaceLine[j].*field = int16_t(i);
    }
  }
}

}  // namespace

RaceLineLoad LoadRaceLineFile(const char* path) {
  FreeRaceLine();
  GameFile* f = OpenGameFile(path);
  if (!f) return RaceLineLoad::kMissing;
  return ReadRaceLine(f, path) ? RaceLineLoad::kLoaded : RaceLineLoad::kFailed;
}

bool MakeSubstituteRaceLine() {
  FreeRaceLine();
  RaceLine = new (std::nothrow) RaceLinePoint[2]();
  if (!RaceLine) return false;
  g_PointTotal = 2;
  std::memcpy(RaceLine[0].Pos, StartPose.Pos, sizeof(StartPose.Pos));
  std::memcpy(RaceLine[0].Axes, StartPose.Axes, sizeof(StartPose.Axes));
  RaceLine[1] = RaceLine[0];
  RaceLine[1].Pos[2] += 32;
  RaceLine[1].Dist = RaceLine[1].KiDist = 32;
  RaceLineClosed = false;
  RaceLineCount = 1;
  SetLengths();
  return true;
}

void FreeRaceLine() {
  delete[] RaceLine;
  RaceLine = nullptr;
  delete[] TrackSections;
  TrackSections = nullptr;
  delete[] SectionGates;
  SectionGates = nullptr;
  RaceLineCount = TrackSectionCount = SectionGateCount = g_PointTotal = 0;
  RaceLineClosed = false;
  RaceLineLength = RaceLineKiLength = 0;
  RaceLinePath[0] = 0;
}

// ---- Corner analysis ----------------------------------------------------------------

void ComputeKiRadii() {
  if (!RaceLine || RaceLineCount <= 0) return;
  const int32_t n = RaceLineCount;
  for (int32_t i = 0; i < n; ++i) {
    if (!RaceLineClosed && i - 2 < 0) continue;
    const int32_t a = RaceLineClosed ? Wrap(i - 2) : i - 2;
    const int32_t b = RaceLineClosed ? Wrap(i + 2) : std::min(i + 2, n);
    RaceLine[i].KiRadius = RadiusThrough(PosOf(a), PosOf(i), PosOf(b), UpOf(i)) * 0.1f;
  }
  if (!RaceLineClosed) {
    RaceLine[0].KiRadius = RaceLine[1].KiRadius;
    RaceLine[n].KiRadius = RaceLine[n - 1].KiRadius;
  }
}

void SmoothCornerRadii() {
  SmoothRadii(&RaceLinePoint::CornerRadius,
              [](float prev, float k, float next) { return (4 * (prev + next) + 8 * k) * 0.0625f; });
}

void SmoothKiRadii() {
  SmoothRadii(&RaceLinePoint::KiRadius,
              [](float prev, float k, float next) { return (prev + k + next) * 0.33333334f; });
}

void AnalyseRaceLineCorners() {
  if (!RaceLine || RaceLineCount <= 0) return;
  LinkDirectionArrows();
  const int32_t n = RaceLineCount;
  for (int32_t i = 0; i < g_PointTotal; ++i) RaceLine[i].CornerAhead = RaceLine[i].BendAhead = 0;

  // Sharp corners: a curvature peak of radius 250 or less that turns at
  // least 30 degrees; of two apexes close behind each other the sharper
  // one of opposite turn stays.
  int32_t firstMark = -1;
  for (int32_t i = 0; i < n; ++i) {
    const float r = RaceLine[i].KiRadius;
    if (!Eligible(i) || !(r != 0 && std::fabs(r) <= 250) || !IsCurvaturePeak(i, r, 4, false)) continue;
    const int32_t reach = 5 + int32_t(0.3125f * std::fabs(r));
    const int32_t end = CornerEnd(i, r, reach, 1, 300, RaceLineClosed);
    const int32_t start = CornerEnd(i, r, reach, -1, 300, RaceLineClosed);
    if (Dot(ForwardOf(start), ForwardOf(end)) > 0.866f) continue;
    int32_t marked = -1;
    for (int32_t j = i - 1; j >= 0 && j >= i - 7; --j)
      if (RaceLine[j].CornerAhead != 0) {
        marked = j;
        break;
      }
    if (marked >= 0) {
      const float rc = RaceLine[marked].KiRadius;
      if (r * rc < 0 && std::fabs(r) * 0.5f > std::fabs(rc)) continue;
      RaceLine[marked].CornerAhead = 0;
    }
    if (firstMark >= 0 && RaceLineClosed && i + 8 - n >= firstMark) continue;
    if (firstMark < 0) firstMark = i;
    RaceLine[i].CornerAhead = -1;
  }

  // Bends: a peak of radius 100 or less turning more than about 11.5
  // degrees; here the neighbours wrap on open lines too.
  for (int32_t i = 0; i < n; ++i) {
    const float r = RaceLine[i].KiRadius;
    if (!Eligible(i) || !(r != 0 && std::fabs(r) <= 100) || !IsCurvaturePeak(i, r, 2, true)) continue;
    const int32_t reach = 5 + int32_t(0.3125f * std::fabs(r));
    const int32_t end = CornerEnd(i, r, reach, 1, 500, true);
    const int32_t start = CornerEnd(i, r, reach, -1, 500, true);
    if (Dot(ForwardOf(start), ForwardOf(end)) <= 0.98f) RaceLine[i].BendAhead = -1;
  }

  SpreadApexes(&RaceLinePoint::CornerAhead);
  SpreadApexes(&RaceLinePoint::BendAhead);

  // Classes of the corner ahead: 5 for a quick change of direction into an
  // opposite corner close behind, else 1 to 3 from gentle to sharp.
  for (int32_t i = 0; i < n; ++i) {
    RaceLinePoint& p = RaceLine[i];
    const int32_t c = std::clamp(int32_t(p.CornerAhead), int32_t(0), n - 1);
    const float r = RaceLine[c].KiRadius;
    if (r == 0) {
      p.CornerClass = 0;
      continue;
    }
    const int32_t after = RaceLineClosed ? Wrap(c + 1) : c + 1;
    const int32_t c2 = std::clamp(int32_t(RaceLine[after].CornerAhead), int32_t(0), n - 1);
    const float r2 = RaceLine[c2].KiRadius;
    if (r * r2 < 0 && std::fabs(r2) < 100 && std::fabs(r) < 100) {
      const float reach = std::min(1.5f * std::fabs(r), 40.0f);
      const float d = (RaceLine[c2].Dist - RaceLine[c].Dist) * 0.1f;
      if (d > 0 && d < reach) {
        p.CornerClass = r > 0 ? 5 : -5;
        continue;
      }
    }
    const float k = RaceLine[c].CornerRadius;
    const float mean = k == 0 ? r : 1.0f / ((1.0f / r + 1.0f / k) * 0.5f);
    const int16_t size = std::fabs(mean) > 80 ? 1 : (std::fabs(mean) > 25 ? 2 : 3);
    p.CornerClass = k > 0 ? size : int16_t(-size);
  }
}

// ---- Track positions -----------------------------------------------------------------

void UpdateTrackPos(TrackPos& pos, float x, float y, float z) {
  if (!RaceLine || RaceLineCount <= 0) return;
  const int32_t n = RaceLineCount;
  const Vec3 at{x, y, z};
  int32_t d = std::clamp(pos.Point, int32_t(0), n - 1);

  // Far off the line: start from the nearest of the 64 points around.
  if (std::fabs(pos.Lateral) > 100) {
    int32_t best = -1;
    float bestD = 0;
    for (int32_t k = d - 32; k < d + 32; ++k) {
      int32_t i = k;
      if (RaceLineClosed) {
        i = Wrap(k);
      } else if (k < 0 || k >= n) {
        continue;
      }
      const float dd = LengthSq(at - PosOf(i));
      if (best < 0 || dd < bestD) {
        best = i;
        bestD = dd;
      }
    }
    if (best >= 0) d = best;
  }

  // Walk point by point to the last point behind the position; at most once
  // around the line (a line whose points face nowhere would walk forever).
  bool wasBehind = false;
  for (int32_t steps = 0; steps <= n; ++steps) {
    const float g = Dot(at - PosOf(d), ForwardOf(d));
    if (g < 0) {
      if (RaceLineClosed) {
        d = Wrap(d - 1);
      } else if (d == 0) {
        break;
      } else {
        --d;
      }
    } else {
      if (wasBehind) break;
      if (RaceLineClosed) {
        d = Wrap(d + 1);
      } else if (d + 1 >= n) {
        d = n - 1;
        break;
      } else {
        ++d;
      }
    }
    wasBehind = g < 0;
  }
  pos.Point = d;

  // Fraction toward the next point, between the two points' lateral lines.
  const RaceLinePoint& A = RaceLine[d];
  const RaceLinePoint& B = RaceLine[d + 1];
  const Vec3 aLine = PosOf(d) + RightOf(d) * Dot(at - PosOf(d), RightOf(d));
  const Vec3 bLine = PosOf(d + 1) + RightOf(d + 1) * Dot(at - PosOf(d + 1), RightOf(d + 1));
  const Vec3 span = bLine - aLine;
  const float spanSq = Dot(span, span);
  const float w = std::sqrt(spanSq) > 0.01f ? Dot(at - aLine, span) / spanSq : 0.0f;
  pos.Frac = w;

  auto mix = [w](float a, float b) { return a + (b - a) * w; };
  pos.Dist = mix(A.Dist, B.Dist);
  pos.KiDist = mix(A.KiDist, B.KiDist);
  pos.KiOffset = mix(A.KiOffset, B.KiOffset);
  for (int k = 0; k < 3; ++k) pos.LinePos[k] = mix(A.Pos[k], B.Pos[k]);
  for (int k = 0; k < 9; ++k) pos.LineAxes[k] = mix(A.Axes[k], B.Axes[k]);
  pos.LeftLimit = mix(A.LeftLimit, B.LeftLimit) * 0.1f;
  pos.RightLimit = mix(A.RightLimit, B.RightLimit) * 0.1f;
  pos.SideMargin = mix(A.SideMargin, B.SideMargin) * 0.1f;
  OrthonormalizeCols3(pos.LineAxes);

  const Vec3 linePos{pos.LinePos[0], pos.LinePos[1], pos.LinePos[2]};
  pos.Lateral = Dot(at - linePos, AxisOf(pos.LineAxes, 0));
  pos.KiLateral = pos.Lateral - pos.KiOffset;

  // Driving frame: toward the ideal line ahead, blended over the step.
  const int32_t e = RaceLineClosed ? Wrap(d - 1) : std::max(d - 1, int32_t(0));
  const int32_t f = RaceLineClosed ? Wrap(d + 1) : std::min(d + 1, n);
  const int32_t g = RaceLineClosed ? Wrap(d + 2) : std::min(d + 2, n);
  auto ki = [](int32_t i) { return PosOf(i) + RightOf(i) * RaceLine[i].KiOffset; };
  Vec3 dir = NormalizeSafe(ki(g) - ki(d)) * w + NormalizeSafe(ki(f) - ki(e)) * (1 - w);
  const Vec3 up = AxisOf(pos.LineAxes, 1);
  dir = NormalizeSafe(dir - up * Dot(dir, up));
  const Vec3 right = Cross(up, dir);
  const Vec3 columns[3] = {right, up, dir};
  for (int c = 0; c < 3; ++c) {
    pos.DriveAxes[c] = columns[c].x;
    pos.DriveAxes[3 + c] = columns[c].y;
    pos.DriveAxes[6 + c] = columns[c].z;
  }

  const float height = y - linePos.y;
  pos.OnRoad = A.OnRoad != 0 && pos.Lateral >= pos.LeftLimit - 25 && pos.Lateral <= pos.RightLimit + 25 &&
               height >= -20 && height <= 40;
}

// ---- Start-light gantry -----------------------------------------------------------------

void DrawRaceLineMarkers(int32_t point, [[maybe_unused]] bool animate) {
  if (RaceType == 6 || !RaceLine || point < 0 || point >= g_PointTotal) return;
  const RaceLinePoint& p = RaceLine[point];
  const Vec3 pos = PosOf(point), right = RightOf(point);
  const float left = p.LeftLimit * 0.1f, rightLimit = p.RightLimit * 0.1f;
  Vec3 ahead = ForwardOf(point);
  ahead.y = 0;
  float level[9];
  MatrixLookDir3(level, &ahead.x);
  auto queue = [](int slot, const Vec3& at, const float* rotation) {
    QueueModelInstance(at.x, at.y, at.z, 1, 0, 0, slot, rotation, nullptr, nullptr, -1, 0, false);
  };
  const Vec3 raised{0, 45, 0};
  queue(StartGantryModels[kGantryLeft], pos + right * left, level);
  queue(StartGantryModels[kGantryRight], pos + right * rightLimit, level);
  // `animate` marks the frame's first view, where a light's node animation
  // would advance; queued instances draw without node animation and the
  // lamps themselves are switched by the start-light display, so there is
  // nothing to advance here.
  queue(StartGantryModels[kGantryLight], pos + right * (left * 0.5f) + raised, p.Axes);
  queue(StartGantryModels[kGantryLight], pos + right * (rightLimit * 0.5f) + raised, p.Axes);
  float beam[9];
  std::memcpy(beam, p.Axes, sizeof beam);
  const float span = (rightLimit - left) * 0.0125f;  // the beam model spans 80 units
  for (int r = 0; r < 3; ++r) beam[r * 3] *= span;
  queue(StartGantryModels[kGantryBeam], pos + right * ((left + rightLimit) * 0.5f) + raised, beam);
}

float WrapLineDistance(float d, float length) {
  if (!(length > 0) || !std::isfinite(d)) return d;
  const float half = length * 0.5f;
  if (d >= half) {
    if (d - length < half) return d - length;  // one length over: the common case
  } else if (d < -half) {
    if (d + length >= -half) return d + length;
  } else {
    return d;
  }
  float r = std::fmod(d + half, length);
  if (r < 0) r += length;
  return r - half;
}
