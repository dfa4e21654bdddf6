/*
 * Keeps what a replay needs of loose props and smoke clouds in two fixed-size rings that overwrite
 * their oldest entries. Prop records pass through the shared staging buffer both ways:
 * WritePropRecord packs a frame there and WriteReplayEvents copies it into the ring, while
 * ReadReplayEvents brings a record back for LoadPropRecordsForFrame to unpack. Since records
 * differ in length, each frame's place is remembered as a position in an endless stream and turned
 * into a ring offset on demand. ResetReplayEvents must run before the first recording, because
 * zeroed offsets would count as valid ones.
 */
#include "race/replay_events.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame/math3d.h"
#include "race/replay_frame.h"
#include "state/race_state.h"
#include "world/effects/particles.h"

ReplayEventRingRecord ReplayEventRing;
ReplayCloudRingRecord ReplayCloudRing;

namespace {

constexpr int32_t kRing = kReplayEventRingBytes;
constexpr float kTwoPi = 6.28318530717958647692f;

// The byte of the ring at `offset` bytes past `position`.
uint8_t RingByte(int32_t position, int32_t offset) {
  // The modulo lets a record's header run over the end of the ring.
  return ReplayEventRing.Bytes[(position + offset) % kRing];
}

int32_t RecordCountAt(int32_t position) {
  return RingByte(position, 2) | RingByte(position, 3) << 8;
}

// The ring offset of frame n's record, or -1 when it is not held (never
// written, or dropped to make room).
int32_t RecordPosition(int32_t n) {
  const ReplayEventRingRecord& r = ReplayEventRing;
  if (n < 0 || n >= kReplayFrameLimit || r.Offsets[n] < 0) return -1;
  // The distance back from the stream's end is also the distance back from WritePos, as long as
  // both advance together. With StreamPos 5000, an offset of 4000 and WritePos 300, the position
  // is -700, which wraps to 1047876. A distance beyond BytesUsed means the record was dropped.
  const int64_t back = r.StreamPos - r.Offsets[n];
  if (back <= 0 || back > r.BytesUsed) return -1;
  int32_t position = r.WritePos - int32_t(back);
  if (position < 0) position += kRing;
  return position;
}

void EmptyItem(PropSnapshotItem* item) {
  *item = PropSnapshotItem{};
  // An empty prop gets the identity rotation, since an all-zero matrix would not be a rotation.
  item->Rot[0] = item->Rot[4] = item->Rot[8] = 1.0f;
}

// Applies the staged record's items to the props not yet set; the number
// newly set.
int32_t ApplyStagedItems(PropSnapshot* props, bool* set) {
  const uint8_t* s = ReplayStagingBuffer();
  // The count is used as it stands, so the record must have come through ReadReplayEvents, which
  // checks it.
  const int32_t count = GetLE16(s + 2);
  int32_t added = 0;
  for (int32_t i = 0; i < count; ++i) {
    PropSnapshotItem item;
    const int32_t index = UnpackPropItem(s + 4 + i * kReplayPropItemBytes, &item);
    // Records are applied from newest to oldest, so the first item met for a prop is its latest
    // state and older ones must not replace it.
    if (set[index]) continue;
    props->Items[index] = item;
    set[index] = true;
    ++added;
  }
  return added;
}

}  // namespace

void ResetReplayEvents() {
  ReplayEventRingRecord& r = ReplayEventRing;
  std::memset(r.Bytes, 0, sizeof r.Bytes);
  // StreamPos runs on across recordings; the offsets are cleared instead, so no frame of the
  // previous recording can be found.
  r.WritePos = r.Oldest = r.BytesUsed = 0;
  r.LastFull = 0;
  // Makes the next prop record a full one, so the cleared LastStates cannot cause a resting prop
  // to be left out.
  r.FullWritten = 0;
  std::fill(std::begin(r.LastStates), std::end(r.LastStates), uint16_t(0));
  std::fill(std::begin(r.Offsets), std::end(r.Offsets), int64_t(-1));
  ReplayCloudRing.Next = ReplayCloudRing.Count = 0;
}

// ---- Prop records ----------------------------------------------------------------------

void PackPropItem(const PropSnapshotItem& item, int32_t index, uint8_t* out) {
  // The shift by one stores node -1 as 0. The byte ends at 255, so nodes above 254 come back as
  // 254.
  const int32_t node = std::clamp<int32_t>(item.SourceNode + 1, 0, 255);
  PutLE16(out, uint16_t(node << 8 | (index & 0xFF)));
  PutLE16(out + 2, uint16_t((item.State & 0xFF) << 8 | (item.SourceKind & 0xFF)));
  PutLE16(out + 4, item.SourceObject);
  // At a scale of 16384 an i16 covers about -2 to 2, so rotation elements up to 1 fit with room to
  // spare.
  PutLE16(out + 6, uint16_t(int16_t(ReplayHeld(item.Spin * 16384.0f, -32768, 32767))));
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 2; ++c)
      PutLE16(out + 8 + (row * 2 + c) * 2,
            uint16_t(int16_t(ReplayHeld(item.Rot[row * 3 + c] * 16384.0f, -32768, 32767))));
  for (int k = 0; k < 3; ++k) PutLEFloat(out + 20 + 4 * k, item.Pos[k]);
}

int32_t UnpackPropItem(const uint8_t* in, PropSnapshotItem* item) {
  const uint16_t w0 = GetLE16(in), w1 = GetLE16(in + 2);
  item->SourceNode = int16_t(int32_t(w0 >> 8) - 1);
  item->SourceKind = uint16_t(w1 & 0xFF);
  item->State = uint16_t(w1 >> 8);
  item->SourceObject = GetLE16(in + 4);
  item->Spin = float(int16_t(GetLE16(in + 6))) / 16384.0f;
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 2; ++c)
      item->Rot[row * 3 + c] = float(int16_t(GetLE16(in + 8 + (row * 2 + c) * 2))) / 16384.0f;
    // The third column is not stored and enters the orthonormalization as zero.
    item->Rot[row * 3 + 2] = 0.0f;
  }
  OrthonormalizeCols3(item->Rot);
  for (int k = 0; k < 3; ++k) item->Pos[k] = GetLEFloat(in + 20 + 4 * k);
  // The mask keeps the index within 0 to 127, so callers can use it for the 128 props directly.
  return w0 & 0x7F;
}

void WritePropRecord(int32_t k, const PropSnapshot& props) {
  ReplayEventRingRecord& r = ReplayEventRing;
  if (k < 0 || k >= kReplayFrameLimit) return;
  // Taken before StreamPos moves on, so it marks the start of this record and not its end.
  r.Offsets[k] = r.StreamPos;
  // Regular full records bound how far playback has to walk back, and let old records be dropped
  // without losing the resting props of later frames.
  const bool full = !r.FullWritten || r.StreamPos - r.LastFull >= kReplayFullRecordSpacing;
  if (full) {
    r.LastFull = r.StreamPos;
    r.FullWritten = 1;
  }
  uint8_t* s = ReplayStagingBuffer();
  int32_t n = 0;
  for (int32_t i = 0; i < kReplayPropItems; ++i) {
    const PropSnapshotItem& item = props.Items[i];
    // State 1 is written in each record; other states only on a change or in a full record. Three
    // such items make a record of 4 + 3 * 32 = 100 bytes.
    if (item.State == 1 || full || item.State != r.LastStates[i])
      PackPropItem(item, i, s + 4 + n++ * kReplayPropItemBytes);
    r.LastStates[i] = item.State;
  }
  PutLE16(s, uint16_t(k));
  PutLE16(s + 2, uint16_t(n));
  const int32_t length = 4 + n * kReplayPropItemBytes;
  // WriteReplayEvents moves only the ring position, so the stream position has to be advanced here
  // by the same length.
  r.StreamPos += length;
  WriteReplayEvents(length);
}

void WriteReplayEvents(int32_t length) {
  ReplayEventRingRecord& r = ReplayEventRing;
  if (length <= 0 || length > kRing) return;
  // Only whole records are dropped, so Oldest stays on a record header, from which the next length
  // can be read.
  while (r.BytesUsed + length > kRing) {
    const int32_t count = RecordCountAt(r.Oldest);
    const int32_t dropped = 4 + count * kReplayPropItemBytes;
    if (count > kReplayPropItems || dropped > r.BytesUsed) {
      // Not a record: forget everything held.
      r.Oldest = r.WritePos;
      // The offsets of the forgotten frames need no clearing: they now lie further back than
      // BytesUsed, and RecordPosition rejects them.
      r.BytesUsed = 0;
      break;
    }
    r.Oldest = (r.Oldest + dropped) % kRing;
    r.BytesUsed -= dropped;
  }
  r.BytesUsed += length;
  const uint8_t* s = ReplayStagingBuffer();
  // A record may be split at the ring's end: with 40 bytes left there, one of 100 puts 40 at the
  // end and 60 at the start.
  const int32_t first = std::min(length, kRing - r.WritePos);
  std::memcpy(r.Bytes + r.WritePos, s, size_t(first));
  if (first < length) std::memcpy(r.Bytes, s + first, size_t(length - first));
  r.WritePos = (r.WritePos + length) % kRing;
}

bool ReadReplayEvents(int32_t position) {
  const ReplayEventRingRecord& r = ReplayEventRing;
  if (position < 0 || position >= kRing) return false;
  // The whole record must lie between the oldest record and the write
  // position.
  int32_t into = position - r.Oldest;
  // Oldest can lie behind the position in the array after a wrap, so the distance is measured
  // around the ring.
  if (into < 0) into += kRing;
  const int32_t count = RecordCountAt(position);
  if (count > kReplayPropItems) return false;
  const int32_t length = 4 + count * kReplayPropItemBytes;
  if (into + length > r.BytesUsed) return false;
  // From here on the previous content of the staging buffer is lost, so a caller must have
  // finished with it.
  uint8_t* s = ReplayStagingBuffer();
  const int32_t first = std::min(length, kRing - position);
  std::memcpy(s, r.Bytes + position, size_t(first));
  if (first < length) std::memcpy(s + first, r.Bytes, size_t(length - first));
  return true;
}

int32_t LoadPropRecordsForFrame(PropSnapshot* props, int32_t n) {
  if (props->FrameNumber == n) return n;
  const int32_t position = RecordPosition(n);
  if (position < 0 || !ReadReplayEvents(position)) return -1;
  // A record of another frame leaves the props as they were.
  const int32_t found = GetLE16(ReplayStagingBuffer());
  if (found != n) return found;
  // Marks the snapshot as holding this frame, so asking for it again returns at once.
  props->FrameNumber = found;
  bool set[kReplayPropItems] = {};
  int32_t setCount = ApplyStagedItems(props, set);
  // Stops as soon as each prop is set, at the latest after a full record. A frame that is missing
  // or no longer held ends the walk too, as older states could then be out of date.
  for (int32_t m = n - 1; setCount < kReplayPropItems && m >= 0; --m) {
    const int32_t at = RecordPosition(m);
    if (at < 0 || !ReadReplayEvents(at) || GetLE16(ReplayStagingBuffer()) != m) break;
    setCount += ApplyStagedItems(props, set);
  }
  // A prop no record held is empty.
  for (int32_t i = 0; i < kReplayPropItems; ++i)
    if (!set[i]) EmptyItem(&props->Items[i]);
  return n;
}

int32_t OldestFullRecordFrame() {
  const ReplayEventRingRecord& r = ReplayEventRing;
  int32_t position = r.Oldest, walked = 0;
  while (walked < r.BytesUsed) {
    const int32_t count = RecordCountAt(position);
    if (count > kReplayPropItems) return -1;
    // A record counts as full by its item count alone, so one in which all props were moving
    // qualifies as well.
    if (count == kReplayPropItems) return RingByte(position, 0) | RingByte(position, 1) << 8;
    const int32_t length = 4 + count * kReplayPropItemBytes;
    walked += length;
    position = (position + length) % kRing;
  }
  return -1;
}

// ---- Clouds ----------------------------------------------------------------------------

void PackSmokeCloud(const Particle& p, uint8_t* out) {
  PutLEFloat(out, p.stamp);
  // Sixteenths in one byte reach 15.9375; size and growth below share this range.
  out[4] = uint8_t(ReplayHeld(p.life * 16.0f, 0, 255));
  for (int k = 0; k < 3; ++k) out[5 + k] = uint8_t(int8_t(ReplayHeld(p.direction[k] * 120.0f, -128, 127)));
  // The start angle turns the sprite: only its value modulo 2 pi counts.
  float a = std::fmod(p.angle, kTwoPi);
  if (a < 0.0f) a += kTwoPi;
  out[8] = uint8_t(ReplayHeld(a * 16.0f, 0, 255));
  out[9] = uint8_t(int8_t(ReplayHeld(p.spin * 200.0f, -128, 127)));
  out[10] = uint8_t(ReplayHeld(p.size * 16.0f, 0, 255));
  out[11] = uint8_t(ReplayHeld(p.growth * 16.0f, 0, 255));
  PutLE32(out + 12, uint32_t(ReplayHeld(p.speed * 16384.0f, INT32_MIN, INT32_MAX)));
  PutLE32(out + 16, uint32_t(uint8_t(p.kind)) << 24 | (p.colour & 0xFFFFFFu));
  for (int k = 0; k < 3; ++k) PutLEFloat(out + 20 + 4 * k, p.start[k]);
}

SmokeCloud UnpackSmokeCloud(const uint8_t* in) {
  SmokeCloud c;
  c.StartTime = GetLEFloat(in);
  c.Life = float(in[4]) / 16.0f;
  // The cast to int8_t restores the sign: the byte 136 is -120 and gives -1.0.
  for (int k = 0; k < 3; ++k) c.Direction[k] = float(int8_t(in[5 + k])) / 120.0f;
  c.StartAngle = float(in[8]) / 16.0f;
  c.Spin = float(int8_t(in[9])) * 0.005f;
  c.Size = float(in[10]) / 16.0f;
  c.Growth = float(in[11]) / 16.0f;
  c.Speed = float(int32_t(GetLE32(in + 12))) / 16384.0f;
  const uint32_t word = GetLE32(in + 16);
  c.Kind = int16_t(word >> 24);
  c.Colour = word & 0xFFFFFFu;
  for (int k = 0; k < 3; ++k) c.StartPos[k] = GetLEFloat(in + 20 + 4 * k);
  return c;
}

void RecordSmokeCloud(const Particle& particle) {
  ReplayCloudRingRecord& c = ReplayCloudRing;
  if (!ReplayRecording || ReplayMode || ReplayFrameCount >= kReplayFrameLimit) return;
  PackSmokeCloud(particle, c.Records[c.Next]);
  c.Next = (c.Next + 1) % kReplayCloudRecords;
  // Count runs on past the ring's size while Next wraps; SmokeCloudRecord needs both to tell which
  // records survive.
  ++c.Count;
}

void RecordSkidMark(const SkidMarkSegment&, float) {}

const uint8_t* SmokeCloudRecord(int32_t i) {
  const ReplayCloudRingRecord& c = ReplayCloudRing;
  if (i < 0 || i >= c.Count || c.Count - i > kReplayCloudRecords) return nullptr;
  // With Count 8200 and Next 8, index 7 has been overwritten and gives null, while index 8
  // computes -8184 and lands in slot 8, the oldest record. The pointer leads into the ring itself,
  // so later recording can overwrite what it shows.
  int32_t slot = (c.Next - c.Count + i) % kReplayCloudRecords;
  if (slot < 0) slot += kReplayCloudRecords;
  return c.Records[slot];
}
