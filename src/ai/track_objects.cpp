/*
 * Reads a track's objects into one array sorted by grid cell, so that a cell needs only a first
 * index and a count to name its objects. Loading drops the previous objects, checks the header
 * against the bytes left, sorts the records by cell key, converts them in that order and then
 * gives each cell its run. Direction arrows are linked in a separate pass, which needs both the
 * objects and a race line in place and uses the same cell runs to look only at objects near each
 * point.
 */
#include "ai/track_objects.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "ai/race_line.h"
#include "frame/byte_reader.h"
#include "frame/debug_log.h"
#include "frame/game_file.h"
#include "frame/sort.h"
#include "state/scenario_records.h"
#include "world/shadow_queries.h"

namespace {

constexpr uint32_t kTobHeaderSize = 16;
constexpr int32_t kMaxTrackObjects = 65535;  // cells name their run with 16-bit fields

// Every key CellKey makes is below width * height, so this test is what keeps the cell indexing in
// bounds. The product is taken in 64 bits and cannot overflow.
bool GridUsable() {
  const QuadGridRecord& g = QuadGrid;
  return g.cells && g.width > 0 && g.height > 0 && int64_t(g.width) * g.height <= g.cellCount;
}

// Column (or row) of a coordinate in a grid of `cells` centred on the
// origin, clamped to the grid; `outside` tells whether it had to be.
int32_t GridIndex(float v, int32_t cells, bool* outside) {
  // The origin is the lower edge of cell cells / 2: in a grid of 10, a value just below 0 falls in
  // cell 4 and 0 itself in cell 5.
  const float c = std::floor(v / kQuadCellSize) + float(cells / 2);
  if (c >= 0 && c <= float(cells - 1)) return int32_t(c);
  *outside = true;
  return c > 0 ? cells - 1 : 0;  // (a NaN counts to the first cell)
}

int32_t CellKey(float x, float z, bool* outside) {
  const int32_t column = GridIndex(x, QuadGrid.width, outside);
  return GridIndex(z, QuadGrid.height, outside) * QuadGrid.width + column;
}

// Converts one file record (112 or 124 bytes) into a track object.
void ConvertRecord(const ByteReader& r, TrackObject& o) {
  // The two layouts agree up to byte 84. There the narrow one has a single angle about y instead
  // of a quaternion, and its tail starts 12 bytes earlier.
  const bool narrow = r.Size() == 112;
  o.Type = r.S16(32);
  o.ParamWord = r.S16(34);
  o.LinkWord = -1;
  r.Floats(&o.Pos.x, 36, 3);
  r.Floats(o.Axes.m, 48, 9);
  if (narrow) {
    const float rotation[3] = {0, -r.F32(84), 0};
    QuatFromRotationVector(rotation, &o.Orient.x);
  } else {
    r.Floats(&o.Orient.x, 84, 4);
  }
  const size_t tail = narrow ? 92 : 104;
  o.LinePoint = -1;
  o.InShadow = r.U16(tail);
  o.Touched = 0;
  o.ObjectWord = r.U32(tail + 4);
  o.Scale = r.F32(tail + 8);
  // Written as a negated test so that a NaN becomes 1 too, like zero and negative scales.
  if (!(o.Scale >= 0.0001f)) o.Scale = 1;
  o.BoundsMin = o.BoundsMax = Vec3{0, 0, 0};
}

}  // namespace

void FreeTrackObjects() {
  delete[] TrackObjects;
  TrackObjects = nullptr;
  TrackObjectCount = 0;
  // The cells outlive the object array, so a run left in them would index freed memory.
  for (int32_t i = 0; QuadGrid.cells && i < QuadGrid.cellCount; ++i)
    QuadGrid.cells[i].firstTrackObject = QuadGrid.cells[i].trackObjectCount = 0;
}

void LoadTrackObjects(const char* path) {
  FreeTrackObjects();
  GameFile* f = OpenGameFile(path);
  if (!f) return;
  uint8_t h[kTobHeaderSize];
  const uint32_t recordSize = ScenarioDataVersion < 0x10002 ? 112 : 124;
  int32_t n = 0;
  const char* why = nullptr;
  if (ReadGameFile(f, h, kTobHeaderSize) == kTobHeaderSize)
    n = ByteReader(h).S32(0);
  else
    why = "the header is cut short";
  if (n < 0)
    why = "a negative object count";
  else if (n > kMaxTrackObjects)
    why = "more than 65535 objects";
  else if (n > 0 && uint64_t(n) * recordSize > f->left)
    why = "file ends before its objects";
  else if (n > 0 && !GridUsable())
    why = "the scenario has no object grid";
  if (n <= 0 || why) {
    if (why) DebugLog("Track objects %s: %s; none loaded\n", path, why);
    CloseGameFile(f);
    return;
  }
  std::vector<uint8_t> records(size_t(n) * recordSize);
  TrackObjects = new (std::nothrow) TrackObject[size_t(n)]();
  if (!TrackObjects || ReadGameFile(f, records.data(), uint32_t(records.size())) != records.size()) {
    delete[] TrackObjects;
    TrackObjects = nullptr;
    CloseGameFile(f);
    return;
  }
  CloseGameFile(f);  // (the trailing bytes after the records are not needed)

  // Sorted by cell; the order within a cell does not matter.
  std::vector<SortPair> order(static_cast<size_t>(n));
  int32_t outside = 0;
  for (int32_t i = 0; i < n; ++i) {
    const ByteReader r(records.data() + size_t(i) * recordSize, recordSize);
    bool out = false;
    order[size_t(i)] = SortPair{CellKey(r.F32(36), r.F32(44), &out), i};
    outside += out;
  }
  // The pair's value carries the record's place in the file through the sort, so the records
  // themselves never move.
  HeapSortPairs(order.data(), n);
  int32_t badTypes = 0;
  for (int32_t k = 0; k < n; ++k) {
    TrackObject& o = TrackObjects[k];
    ConvertRecord(ByteReader(records.data() + size_t(order[size_t(k)].value) * recordSize, recordSize), o);
    if (o.Type >= ObjectTypeCount) {
      ++badTypes;
      o.Type = -1;
    }
  }
  if (outside > 0)
    DebugLog("Track objects %s: %d objects outside the scenario's grid; kept in its edge cells\n", path,
             outside);
  if (badTypes > 0)
    DebugLog("Track objects %s: %d objects of an unknown object type; they have none\n", path, badTypes);
  TrackObjectCount = n;
  // Each stretch of equal keys becomes one cell's run: sorted keys 3, 3, 7 give cell 3 first 0,
  // count 2 and cell 7 first 2, count 1. Cells not met here keep the zero count set by
  // FreeTrackObjects.
  for (int32_t k = 0; k < n;) {
    int32_t end = k;
    while (end < n && order[size_t(end)].key == order[size_t(k)].key) ++end;
    Quad& q = QuadGrid.cells[order[size_t(k)].key];
    q.firstTrackObject = uint16_t(k);
    q.trackObjectCount = uint16_t(end - k);
    k = end;
  }

  // Objects of the shadowed kinds take their shadow from the shadow map:
  // kind 4 in older scenarios, the kinds above 4 in newer ones.
  for (int32_t k = 0; k < n; ++k) {
    TrackObject& o = TrackObjects[k];
    if (o.Type < 0) continue;
    const int16_t kind = ObjectTypes[o.Type].kind;
    if (recordSize == 112 ? kind == 4 : kind > 4) o.InShadow = IsPointInShadow(o.Pos.x, o.Pos.y + 6, o.Pos.z);
  }
}

void LinkDirectionArrows() {
  const int32_t arrow = DirectionArrowType;
  if (arrow < 0 || TrackObjectCount <= 0 || !RaceLine || !GridUsable()) return;
  for (int32_t i = 0; i < RaceLineCount; ++i) {
    const RaceLinePoint& p = RaceLine[i];
    const Vec3 at{p.Pos[0], p.Pos[1], p.Pos[2]};
    const Vec3 ahead{p.Axes[2], p.Axes[5], p.Axes[8]};
    bool out = false;
    // Clamped indices are fine here: at worst the edge cells are searched, and the distance test
    // below decides.
    const int32_t c0 = GridIndex(at.x - 200, QuadGrid.width, &out);
    const int32_t c1 = GridIndex(at.x + 200, QuadGrid.width, &out);
    const int32_t r0 = GridIndex(at.z - 200, QuadGrid.height, &out);
    const int32_t r1 = GridIndex(at.z + 200, QuadGrid.height, &out);
    for (int32_t row = r0; row <= r1; ++row)
      for (int32_t column = c0; column <= c1; ++column) {
        const Quad& q = QuadGrid.cells[row * QuadGrid.width + column];
        for (int32_t k = q.firstTrackObject; k < q.firstTrackObject + q.trackObjectCount; ++k) {
          if (k >= TrackObjectCount) break;
          TrackObject& o = TrackObjects[k];
          if (o.Type != arrow) continue;
          const float d2 = LengthSq(o.Pos - at);
          const Vec3 facing = Col(o.Axes, 2);
          const float f = Dot(facing, ahead);
          if (d2 > 40000 || f < 0) continue;
          // ConvertRecord starts the link at -1; an index beyond the current line also counts as
          // not linked.
          if (o.LinePoint < 0 || o.LinePoint >= RaceLineCount) {
            o.LinePoint = i;
            continue;
          }
          // Already linked: the nearer point that the sign faces better wins.
          const RaceLinePoint& j = RaceLine[o.LinePoint];
          const float dj = LengthSq(o.Pos - Vec3{j.Pos[0], j.Pos[1], j.Pos[2]});
          // Both ratios favour the new point when below 1; the small term avoids a division by
          // zero. This r1 hides the row bound of the loop outside, within this block only.
          const float r1 = (d2 + 0.000001f) / (dj + 0.000001f);
          const float r2 = (Dot(facing, Vec3{j.Axes[2], j.Axes[5], j.Axes[8]}) + 0.000001f) / (f + 0.000001f);
          // With squared distances 100 against 200 and facings 0.8 against 0.9, the ratios are 0.5
          // and 1.125, their product 0.56, and the link moves to point i. A ratio above 1.3 keeps
          // the old link whatever the other says.
          if (!(r1 > 1.3f || r2 > 1.3f || r1 * r2 > 1)) o.LinePoint = i;
        }
      }
  }
}
