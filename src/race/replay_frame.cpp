/*
 * Turns a ReplaySnapshot into the packed bytes of one frame and back, with an encoder and a
 * decoder for each kind of record. An encoder claims its whole record from the writer and then
 * fills it unchecked; a decoder reads zeros past the end and reports that once, at its end. The
 * bytes carry no tags or lengths, so both directions must walk the fields, the vehicles and the
 * live layout in the same order. EncodeReplayFrame builds a frame in the staging buffer and copies
 * it to the ring, where DecodeReplayFrame finds it again from the write position and the frame
 * count.
 */
#include "race/replay_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cars/trailers.h"
#include "race/replay_events.h"
#include "race/replay_vehicles.h"
#include "state/car_record.h"
#include "state/race_state.h"
#include "traffic/race_traffic.h"

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

// The angle reduced into [0, 2 pi).
float Wrapped(float a) {
  // Written as a negated range test so that a NaN enters too; it fails every later comparison but
  // the last and comes out as 0.
  if (!(a >= 0.0f && a < kTwoPi)) {
    a = std::fmod(a, kTwoPi);
    if (a < 0.0f) a += kTwoPi;
    // A tiny negative angle plus 2 pi can round to exactly 2 pi, which is outside the range, so it
    // becomes 0.
    if (!(a < kTwoPi)) a = 0.0f;
  }
  return a;
}

// Bytes into a record's room, little-endian.
struct Out {
  // Moves on with each write and checks no bounds: the count given to Take must equal the sum of
  // the writes that follow it.
  uint8_t* p;
  void U8(uint8_t v) { *p++ = v; }
  void U16(uint16_t v) {
    PutLE16(p, v);
    p += 2;
  }
  void F32(float v) {
    PutLEFloat(p, v);
    p += 4;
  }
  void Zero(int32_t n) {
    std::memset(p, 0, size_t(n));
    p += n;
  }
};

// Two of the three columns are enough, as the third follows from them. At 16384 per unit, 0.5 is
// stored as 8192, and values up to just under 2 fit.
void Rotation6(Out& w, const float* m) {
  for (int row = 0; row < 3; ++row)
    for (int c = 0; c < 2; ++c) w.U16(uint16_t(ReplayI16(m[row * 3 + c] * 16384.0f)));
}

// Columns 0 and 1 as stored, column 2 rebuilt from them.
void ReadRotation6(ReplayReader& r, float* m) {
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 2; ++c) m[row * 3 + c] = float(int16_t(r.U16())) / 16384.0f;
    m[row * 3 + 2] = 0.0f;
  }
  // Rounding to 16 bits leaves the columns slightly off unit length and square, so this is needed
  // even for the two that were stored.
  OrthonormalizeCols3(m);
}

void Quat4(Out& w, const float* q) {
  for (int k = 0; k < 4; ++k) w.U8(QuatByte(q[k]));
}

// Bytes hold each component only to 1/127, so the length is brought back to 1 after reading.
void ReadQuat4(ReplayReader& r, float* q) {
  float l2 = 0.0f;
  for (int k = 0; k < 4; ++k) {
    q[k] = QuatByteValue(r.U8());
    l2 += q[k] * q[k];
  }
  const float l = std::sqrt(l2);
  // Four bytes of 127 decode to all zeros; dividing by that length would give NaN, so they stay
  // zero.
  if (l > 1e-8f)
    for (int k = 0; k < 4; ++k) q[k] /= l;
}

uint8_t TravelByte(float travel, ReplayTravel t) {
  const float span = t.Max - t.Min;
  if (!(span > 0.0f)) return 0;
  return ReplayU8((travel - t.Min) * 255.0f / span);
}

float TravelValue(uint8_t b, ReplayTravel t) {
  return t.Min + (t.Max - t.Min) * float(b) / 255.0f;
}

void Parts(Out& w, const ReplayDamageParts& d, int32_t parts) {
  for (int32_t i = 0; i < parts; ++i) w.U16(PackDamagePart(d.States[i], d.Offsets[i]));
  // Pads an odd count to a multiple of four bytes. PartBytes counts this word as well, and
  // ReadParts skips it.
  if (parts & 1) w.U16(0);
}

void ReadParts(ReplayReader& r, ReplayDamageParts* d, int32_t parts) {
  // The count comes from the caller, not from the bytes; entries past it keep what they held.
  d->Count = uint16_t(parts);
  for (int32_t i = 0; i < parts; ++i) UnpackDamagePart(r.U16(), &d->States[i], d->Offsets[i]);
  if (parts & 1) r.Skip(2);
}

// A traffic or trailer wheel: 7 bytes.
void SmallWheel(Out& w, const ReplayWheel& wh, ReplayTravel t) {
  w.U8(TravelByte(wh.Travel, t));
  // Wrapped first, since ReplayU8 would hold an angle past one turn at 255 instead of letting it
  // go round. Half a turn is stored as 127.
  w.U8(ReplayU8(Wrapped(wh.SpinAngle) * 255.0f / kTwoPi));
  Quat4(w, wh.Quat);
  w.U8(wh.Contact ? 1 : 0);
}

void ReadSmallWheel(ReplayReader& r, ReplayWheel* wh, ReplayTravel t) {
  wh->Travel = TravelValue(r.U8(), t);
  wh->SpinAngle = float(r.U8()) * kTwoPi / 255.0f;
  // Only the angle within one turn is in this record, so the other spin value is cleared.
  wh->SpinValue = 0.0f;
  ReadQuat4(r, wh->Quat);
  wh->Contact = r.U8() & 1;
}

// Three parts take 8 bytes: three words and one of padding.
int32_t PartBytes(int32_t parts) {
  return 2 * (parts + (parts & 1));
}

// Both frame directions take their part counts from here, so an oversized list is cut to the same
// length on each side.
int32_t Parts(const DamagePartList& list) {
  return std::clamp<int32_t>(list.Count, 0, kReplayDamageParts);
}

// The staging buffer of the encoder (a whole frame of the largest layout
// fits); the event ring's record is built in it too.
uint8_t g_Staging[kReplayStagingBytes];

}  // namespace

// ---- Writer and reader ----------------------------------------------------------------

void ReplayReader::Skip(int32_t n) {
  Take(n);
}

// ---- Scalars ---------------------------------------------------------------------------

int16_t ReplayI16(float v) {
  return int16_t(ReplayHeld(v, -32768, 32767));
}

uint8_t ReplayU8(float v) {
  return uint8_t(ReplayHeld(v, 0, 255));
}

// Uses 0 to 254 and not 255, so that zero has an exact byte: -1 gives 0, 0 gives 127 and 1 gives
// 254.
uint8_t QuatByte(float c) {
  return uint8_t(ReplayHeld((c + 1.0f) * 0.5f * 254.0f, 0, 254));
}

float QuatByteValue(uint8_t b) {
  return float(b) / 127.0f - 1.0f;
}

// The first component lands in bits 10 to 14 and the last in bits 0 to 4, which leaves bit 15 free
// for PackDamagePart. (1, 0, -1) becomes the fields 15, 0 and 17, the word 15377.
uint16_t Pack5BitVector(const float* v) {
  uint16_t w = 0;
  for (int k = 0; k < 3; ++k) w = uint16_t(w << 5 | (ReplayHeld(v[k] * 15.0f, -15, 15) & 31));
  return w;
}

void Unpack5BitVector(uint16_t w, float* out) {
  for (int k = 0; k < 3; ++k) {
    int32_t f = (w >> (10 - 5 * k)) & 31;
    // Sign extension of a five-bit field: 17 becomes -15.
    if (f & 16) f -= 32;
    out[k] = float(f) / 15.0f;
  }
}

// Turns go in the top 6 bits and the angle in the low 10. 5 turns and half a turn give -27 x 1024
// + 512, which is 38400 mod 65536; unpacking finds 37 - 32 = 5 and 512. Turns from -32 to 31
// survive, and 32 wraps to -32. A negative angle borrows from the turns, so the total rotation is
// kept.
uint16_t PackWheelSpin(float turns, float angle) {
  const int32_t t = ReplayHeld(turns, -32768, 32767) - 32;
  const int32_t a = ReplayHeld(angle * 1024.0f / kTwoPi, -1 << 20, 1 << 20);
  return uint16_t(uint32_t(t * 1024 + a));
}

void UnpackWheelSpin(uint16_t w, float* turns, float* angle) {
  *angle = float(w & 1023) * kTwoPi / 1024.0f;
  *turns = float(int32_t(w >> 10) - 32);
}

// Only the low two bits of the flag survive the cut to 16 bits. The distance is rounded, unlike
// the other scaled values: 1.5 gives 6144.
uint16_t PackFovWord(int32_t cockpit, float fov) {
  return uint16_t(uint32_t(cockpit) << 14 | uint32_t(ReplayHeld(std::floor(fov * 4096.0f + 0.5f), 0, 16383)));
}

// The shift is on a signed word, so a flag of -1 comes back as -1, not 3.
void UnpackFovWord(uint16_t w, int32_t* cockpit, float* fov) {
  *cockpit = int16_t(w) >> 14;
  *fov = float(w & 16383) / 4096.0f;
}

uint16_t PackDamagePart(int8_t state, const float* offset) {
  return uint16_t(Pack5BitVector(offset) | (state >= 0 ? 0x8000u : 0u));
}

void UnpackDamagePart(uint16_t w, int8_t* state, float* offset) {
  // The vector's masks drop bit 15, so the state bit need not be cleared first.
  Unpack5BitVector(w, offset);
  *state = (w & 0x8000u) ? 1 : -1;
}

// ---- Records ---------------------------------------------------------------------------

void EncodeReplayHeader(ReplayWriter& writer, int32_t frame, const ReplaySnapshot& s) {
  Out w{writer.Take(28)};
  if (!w.p) return;
  w.U16(uint16_t(frame));
  w.U16(PackFovWord(s.Cockpit, s.Fov));
  for (float v : s.CamPos) w.F32(v);
  Rotation6(w, s.CamRot);
}

bool DecodeReplayHeader(ReplayReader& r, ReplaySnapshot* s) {
  s->FrameNumber = r.U16();
  UnpackFovWord(r.U16(), &s->Cockpit, &s->Fov);
  for (float& v : s->CamPos) v = r.F32();
  ReadRotation6(r, s->CamRot);
  // Short stays set once a read has failed, so one test here covers every field above.
  return !r.Short;
}

void EncodeReplayCar(ReplayWriter& writer, const ReplayCarEntry& e, ReplayTravel travel, int32_t parts) {
  parts = std::clamp(parts, 0, kReplayDamageParts);
  // 38 bytes up to the wheels, 6 wheels of 8 and 6 bytes after them make 92. Change this sum with
  // any field, in step with DecodeReplayCar.
  Out w{writer.Take(92 + PartBytes(parts))};
  if (!w.p) return;
  for (float v : e.Pos) w.F32(v);
  Rotation6(w, e.Rot);
  w.U16(e.Flags);
  // Low half first, which gives the same four bytes that the decoder reads as one U32.
  w.U16(uint16_t(e.SoundLevels));
  w.U16(uint16_t(e.SoundLevels >> 16));
  w.U16(e.TrackPoint);
  w.U16(uint16_t(ReplayI16(e.Steering * 16384.0f)));
  w.U16(uint16_t(ReplayI16(e.Rpm)));
  w.U16(e.Signal);
  for (const ReplayWheel& wh : e.Wheels) {
    w.U8(TravelByte(wh.Travel, travel));
    w.U16(PackWheelSpin(wh.SpinValue, wh.SpinAngle));
    Quat4(w, wh.Quat);
    w.U8(wh.Contact ? 1 : 0);
  }
  w.U8(ReplayU8(e.EngineLoad * 255.0f));
  w.U8(ReplayU8(e.Throttle * 255.0f));
  w.U16(Pack5BitVector(e.HeadSway));
  w.U8(ReplayU8(e.Dirt * 255.0f));
  w.U8(0);
  Parts(w, e.Damage, parts);
}

bool DecodeReplayCar(ReplayReader& r, ReplayCarEntry* e, ReplayTravel travel, int32_t parts) {
  parts = std::clamp(parts, 0, kReplayDamageParts);
  // Not in the record, like Blink below; cleared so that a reused snapshot keeps no old value.
  e->Continuity = 0;
  for (float& v : e->Pos) v = r.F32();
  ReadRotation6(r, e->Rot);
  e->Flags = r.U16();
  e->SoundLevels = r.U32();
  e->TrackPoint = r.U16();
  e->Steering = float(int16_t(r.U16())) / 16384.0f;
  e->Rpm = float(int16_t(r.U16()));
  e->Signal = r.U16();
  for (ReplayWheel& wh : e->Wheels) {
    wh.Travel = TravelValue(r.U8(), travel);
    UnpackWheelSpin(r.U16(), &wh.SpinValue, &wh.SpinAngle);
    ReadQuat4(r, wh.Quat);
    wh.Contact = r.U8() & 1;
  }
  e->EngineLoad = float(r.U8()) / 255.0f;
  e->Throttle = float(r.U8()) / 255.0f;
  Unpack5BitVector(r.U16(), e->HeadSway);
  e->Dirt = float(r.U8()) / 255.0f;
  r.Skip(1);
  e->Blink = 0.0f;
  ReadParts(r, &e->Damage, parts);
  return !r.Short;
}

void EncodeReplayTraffic(ReplayWriter& writer, const ReplayCarEntry& e, int32_t type, ReplayTravel travel,
                         int32_t parts) {
  parts = std::clamp(parts, 0, kReplayDamageParts);
  // 36 bytes up to the wheels, 6 wheels of 7 and 6 bytes after them make 84.
  Out w{writer.Take(84 + PartBytes(parts))};
  if (!w.p) return;
  w.U8(uint8_t(type));
  w.Zero(3);
  for (float v : e.Pos) w.F32(v);
  Rotation6(w, e.Rot);
  w.U16(e.Flags);
  w.U16(uint16_t(ReplayI16(e.Steering * 16384.0f)));
  w.U16(uint16_t(ReplayI16(e.Rpm)));
  w.U16(e.Signal);
  for (const ReplayWheel& wh : e.Wheels) SmallWheel(w, wh, travel);
  w.U8(ReplayU8(e.EngineLoad * 255.0f));
  w.U8(ReplayU8(e.Throttle * 255.0f));
  w.U8(ReplayU8(e.Dirt * 255.0f));
  w.U8(ReplayU8(e.Blink * 255.0f));
  w.Zero(2);
  Parts(w, e.Damage, parts);
}

bool DecodeReplayTraffic(ReplayReader& r, ReplayCarEntry* e, int32_t* type, int32_t typeCount,
                         ReplayTravel travel, int32_t parts) {
  parts = std::clamp(parts, 0, kReplayDamageParts);
  // A type of -1 was written as 255, which reads back as -1 as long as typeCount is at most 255.
  const int32_t t = r.U8();
  *type = t < typeCount ? t : -1;
  r.Skip(3);
  for (float& v : e->Pos) v = r.F32();
  ReadRotation6(r, e->Rot);
  e->Flags = r.U16();
  e->Steering = float(int16_t(r.U16())) / 16384.0f;
  e->Rpm = float(int16_t(r.U16()));
  e->Signal = r.U16();
  for (ReplayWheel& wh : e->Wheels) ReadSmallWheel(r, &wh, travel);
  e->EngineLoad = float(r.U8()) / 255.0f;
  e->Throttle = float(r.U8()) / 255.0f;
  e->Dirt = float(r.U8()) / 255.0f;
  e->Blink = float(r.U8()) / 255.0f;
  r.Skip(2);
  // The traffic record leaves out these three car fields, so they are reset here.
  e->TrackPoint = 0;
  e->SoundLevels = 0;
  for (float& v : e->HeadSway) v = 0.0f;
  ReadParts(r, &e->Damage, parts);
  return !r.Short;
}

void EncodeReplayTrailer(ReplayWriter& writer, const ReplayTrailerEntry& e, int32_t wheels,
                         const ReplayTravel* travel, int32_t parts) {
  parts = std::clamp(parts, 0, kReplayDamageParts);
  // 24 bytes of position and rotation, 8 wheels of 7, 4 supports, the dirt byte and 3 zeros make
  // 88, whatever the trailer's wheel count.
  Out w{writer.Take(88 + PartBytes(parts))};
  if (!w.p) return;
  wheels = std::clamp(wheels, 0, kReplayTrailerWheels);
  for (float v : e.Pos) w.F32(v);
  Rotation6(w, e.Rot);
  for (int32_t i = 0; i < kReplayTrailerWheels; ++i) {
    if (i < wheels)
      SmallWheel(w, e.Wheels[i], travel[i]);
    else
      w.Zero(7);
  }
  for (float v : e.Supports) w.U8(ReplayU8(v * 255.0f));
  w.U8(ReplayU8(e.Dirt * 255.0f));
  w.Zero(3);
  Parts(w, e.Damage, parts);
}

bool DecodeReplayTrailer(ReplayReader& r, ReplayTrailerEntry* e, int32_t wheels, const ReplayTravel* travel,
                         int32_t parts) {
  parts = std::clamp(parts, 0, kReplayDamageParts);
  wheels = std::clamp(wheels, 0, kReplayTrailerWheels);
  for (float& v : e->Pos) v = r.F32();
  ReadRotation6(r, e->Rot);
  for (int32_t i = 0; i < kReplayTrailerWheels; ++i) {
    if (i < wheels) {
      ReadSmallWheel(r, &e->Wheels[i], travel[i]);
    } else {
      r.Skip(7);
      // Zero bytes would decode to a quaternion of four -0.5 values, so an unused wheel is set to
      // the empty state instead.
      EmptyReplayWheel(&e->Wheels[i]);
    }
  }
  for (float& v : e->Supports) v = float(r.U8()) / 255.0f;
  e->Dirt = float(r.U8()) / 255.0f;
  r.Skip(3);
  ReadParts(r, &e->Damage, parts);
  return !r.Short;
}

void EncodeReplayWagon(ReplayWriter& writer, const ReplayWagonEntry& e) {
  Out w{writer.Take(8)};
  if (!w.p) return;
  w.F32(e.Path[0]);
  w.F32(e.Path[1]);
}

bool DecodeReplayWagon(ReplayReader& r, ReplayWagonEntry* e) {
  e->Path[0] = r.F32();
  e->Path[1] = r.F32();
  return !r.Short;
}

void EncodeReplayHeli(ReplayWriter& writer, const ReplayHeliEntry& e) {
  Out w{writer.Take(12)};
  if (!w.p) return;
  w.F32(e.Path);
  // Steps of 1/256 within about -128 to 128: 1.5 is stored as 384.
  for (float v : e.Motion) w.U16(uint16_t(ReplayI16(v * 256.0f)));
  w.U16(0);
}

bool DecodeReplayHeli(ReplayReader& r, ReplayHeliEntry* e) {
  e->Path = r.F32();
  for (float& v : e->Motion) v = float(int16_t(r.U16())) / 256.0f;
  r.Skip(2);
  return !r.Short;
}

// ---- Frames ----------------------------------------------------------------------------

int32_t EncodeReplayFrameTo(const ReplaySnapshot& s, int32_t frame, uint8_t* out, int32_t capacity) {
  const ReplayLayoutRecord& L = ReplayLayout;
  ReplayWriter w{out, capacity};
  EncodeReplayHeader(w, frame, s);
  for (int32_t i = 0; i < L.Cars; ++i) EncodeReplayCar(w, s.Cars[i], CarTravel(i), Parts(L.CarParts[i]));
  for (int32_t i = 0; i < L.Traffic; ++i)
    EncodeReplayTraffic(w, s.Traffic[i], TrafficTypeOf(i), TrafficTravel(i), Parts(L.TrafficParts[i]));
  for (int32_t i = 0; i < L.Trailers; ++i) {
    ReplayTravel travel[kReplayTrailerWheels];
    int32_t wheels = 0;
    // A free slot writes nothing and leaves no mark. The decoder asks the same question of the
    // live trailers, so every later record shifts if the answer differs between the two.
    if (!TrailerReplayWheels(i, &wheels, travel)) continue;
    EncodeReplayTrailer(w, s.Trailers[i], wheels, travel, Parts(L.TrailerParts[i]));
  }
  for (int32_t i = 0; i < L.Wagons; ++i) EncodeReplayWagon(w, s.Wagons[i]);
  for (int32_t i = 0; i < L.Helis; ++i) EncodeReplayHeli(w, s.Helis[i]);
  return w.Size;
}

bool DecodeReplayFrameFrom(const uint8_t* in, int32_t size, ReplaySnapshot* s) {
  const ReplayLayoutRecord& L = ReplayLayout;
  ReplayReader r{in, size};
  if (!DecodeReplayHeader(r, s)) return false;
  for (int32_t i = 0; i < L.Cars; ++i)
    if (!DecodeReplayCar(r, &s->Cars[i], CarTravel(i), Parts(L.CarParts[i]))) return false;
  const int32_t types = TrafficTypeTotal();
  for (int32_t i = 0; i < L.Traffic; ++i) {
    int32_t type = -1;
    if (!DecodeReplayTraffic(r, &s->Traffic[i], &type, types, TrafficTravel(i), Parts(L.TrafficParts[i])))
      return false;
    // Changes the live traffic, not the snapshot, and stays done if a later record fails.
    SetTrafficTypeOf(i, type);
  }
  for (int32_t i = 0; i < L.Trailers; ++i) {
    ReplayTravel travel[kReplayTrailerWheels];
    int32_t wheels = 0;
    if (!TrailerReplayWheels(i, &wheels, travel)) continue;
    if (!DecodeReplayTrailer(r, &s->Trailers[i], wheels, travel, Parts(L.TrailerParts[i]))) return false;
  }
  for (int32_t i = 0; i < L.Wagons; ++i)
    if (!DecodeReplayWagon(r, &s->Wagons[i])) return false;
  for (int32_t i = 0; i < L.Helis; ++i)
    if (!DecodeReplayHeli(r, &s->Helis[i])) return false;
  return true;
}

uint8_t* ReplayStagingBuffer() {
  return g_Staging;
}

void EncodeReplayFrame() {
  if (!ReplayRecording || !ReplayRing || ReplayRingFrames <= 0 || ReplayFrameSize <= 0) return;
  // Not advanced here. DecodeReplayFrame's slot sum needs the count to go up by one for each step
  // of ReplayRingWrite.
  const int32_t k = ReplayFrameCount;
  const int32_t size = std::min<int32_t>(ReplayFrameSize, kReplayStagingBytes);
  const int32_t built = EncodeReplayFrameTo(*ReplaySnapshots.Interp, k, g_Staging, size);
  uint8_t* slot = ReplayRing + size_t(ReplayRingWrite) * size_t(ReplayFrameSize);
  // Copies only what was built; with free trailer slots the end of the ring slot keeps older
  // bytes, beyond the last record.
  std::memcpy(slot, g_Staging, size_t(built));
  if (++ReplayRingWrite >= ReplayRingFrames) ReplayRingWrite = 0;
  // Comes after the copy, because the event ring builds its record in the same staging buffer.
  WritePropRecord(k, *ReplaySnapshots.InterpProps);
}

int32_t DecodeReplayFrame(int32_t n, ReplaySnapshot* s) {
  if (s->FrameNumber == n) return n;
  if (!ReplayRing || ReplayRingFrames <= 0 || n < 0) return -1;
  // Frame n's slot, counted back from the next one to be written (taken
  // round the ring for a frame older than the ring or not yet written, so
  // the slot is always one of the ring's).
  const int64_t back = int64_t(ReplayRingWrite) - (int64_t(ReplayFrameCount) - n);
  // The remainder of a negative number is negative in C++, hence the second step. With 100 slots,
  // write position 5, count 205 and n 198, back is -2 and the slot 98.
  const int32_t slot = int32_t(((back % ReplayRingFrames) + ReplayRingFrames) % ReplayRingFrames);
  const uint8_t* at = ReplayRing + size_t(slot) * size_t(ReplayFrameSize);
  // A slot that holds another frame (the ring moved on) leaves the snapshot
  // as it was but for its frame number, the one found.
  const int32_t found = int32_t(at[0] | at[1] << 8);
  s->FrameNumber = found;
  if (found != n) return found;
  if (!DecodeReplayFrameFrom(at, ReplayFrameSize, s)) {
    // The snapshot is now partly overwritten; -1 keeps the test at the top from taking it for
    // frame n next time.
    s->FrameNumber = -1;
    return -1;
  }
  return n;
}
