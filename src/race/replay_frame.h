#pragma once

#include <cstdint>
#include <cstring>

#include "race/replay_ring.h"

// The packed replay frame: the interpolated snapshot of one tick of the
// 25 Hz replay clock in one slot of the frame ring. Little-endian, unaligned,
// no gaps but the zero bytes listed:
//
//   header, 28 bytes: u16 frame number; u16 cockpit flag << 14 | the
//     projection distance x 4096 rounded (at most 16383); 3 f32 camera
//     position; 6 i16 camera rotation x 16384 (rows 0 to 2, columns 0 and 1)
//   per car, 92 bytes + parts: 3 f32 position, 6 i16 rotation, u16 flags,
//     u16 u16 sound levels (low, high half), u16 race-line point, i16
//     steering x 16384, i16 revolutions, u16 signal word, 6 wheels of 8
//     bytes (u8 suspension travel between the car's limits, u16 turns and
//     angle, 4 quaternion bytes, u8 contact), u8 engine load, u8 throttle,
//     u16 head sway (5-bit vector), u8 dirt, u8 0
//   per traffic car, 84 bytes + parts: u8 type, 3 x 0, 3 f32 position, 6 i16
//     rotation, u16 flags, i16 steering, i16 revolutions, u16 signal word,
//     6 wheels of 7 bytes (u8 travel between the type's limits, u8 angle, 4
//     quaternion bytes, u8 contact), u8 load, u8 throttle, u8 dirt, u8
//     blink phase, 2 x 0
//   per trailer slot in use, 88 bytes + parts: 3 f32 position, 6 i16
//     rotation, 8 wheels of 7 bytes (the type's wheels, then zeros), 4 u8
//     supports, u8 dirt, 3 x 0
//   per wagon 2 f32; per helicopter f32 path, 3 i16 motion x 256, u16 0
//   damage parts: one u16 per entry of the vehicle's damage list (a 5-bit
//     offset vector, bit 15 set while the part is on), a u16 0 after an odd
//     count
//
// Byte values are the value x 255; scaled values are truncated toward zero
// and held within their field (a value beyond it gives the field's end, a
// NaN gives 0).

// The encoder's staging buffer: a whole frame of the largest layout (8
// cars, 250 traffic cars, 100 trailers, 64 wagons and helicopters, 32
// damage parts each) fits, and the event ring builds its records in it.
constexpr int32_t kReplayStagingBytes = 65536;
uint8_t* ReplayStagingBuffer();

// A scaled value truncated toward zero and held within [lo, hi]; NaN gives 0.
inline int32_t ReplayHeld(float v, int32_t lo, int32_t hi) {
  if (!(v == v)) return 0;
  if (v <= float(lo)) return lo;
  if (v >= float(hi)) return hi;
  return int32_t(v);
}

// Little-endian words at a byte address.
inline void PutLE16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline uint16_t GetLE16(const uint8_t* p) {
  return uint16_t(p[0] | p[1] << 8);
}
inline void PutLE32(uint8_t* p, uint32_t v) {
  PutLE16(p, uint16_t(v));
  PutLE16(p + 2, uint16_t(v >> 16));
}
inline uint32_t GetLE32(const uint8_t* p) {
  return uint32_t(GetLE16(p)) | uint32_t(GetLE16(p + 2)) << 16;
}
inline void PutLEFloat(uint8_t* p, float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  PutLE32(p, bits);
}
inline float GetLEFloat(const uint8_t* p) {
  const uint32_t bits = GetLE32(p);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

// A writer and a reader over a fixed buffer: a write past the end is
// dropped and marks the writer overflowed (a record is written whole or not
// at all, and nothing after the first dropped write); a read past the end
// gives 0 and marks the reader short.
struct ReplayWriter {
  uint8_t* Data;
  int32_t Capacity;
  int32_t Size = 0;
  bool Overflow = false;
  void U8(uint8_t v) {
    if (Size >= Capacity) {
      Overflow = true;
      return;
    }
    Data[Size++] = v;
  }
  void U16(uint16_t v) {
    if (uint8_t* p = Take(2)) PutLE16(p, v);
  }
  void U32(uint32_t v) {
    if (uint8_t* p = Take(4)) PutLE32(p, v);
  }
  void F32(float v) {
    if (uint8_t* p = Take(4)) PutLEFloat(p, v);
  }
  void Zero(int32_t n) {
    for (int32_t i = 0; i < n; ++i) U8(0);
  }
  // Room for n more bytes: where they go, or null (the writer is then
  // overflowed and takes nothing more).
  uint8_t* Take(int32_t n) {
    if (Overflow || n > Capacity - Size) {
      Overflow = true;
      return nullptr;
    }
    uint8_t* at = Data + Size;
    Size += n;
    return at;
  }
};
struct ReplayReader {
  const uint8_t* Data;
  int32_t Size;
  int32_t Pos = 0;
  bool Short = false;
  uint8_t U8() {
    if (Pos >= Size) {
      Short = true;
      return 0;
    }
    return Data[Pos++];
  }
  uint16_t U16() {
    const uint8_t* p = Take(2);
    return p ? GetLE16(p) : 0;
  }
  uint32_t U32() {
    const uint8_t* p = Take(4);
    return p ? GetLE32(p) : 0;
  }
  float F32() {
    const uint8_t* p = Take(4);
    return p ? GetLEFloat(p) : 0.0f;
  }
  // The next n bytes, or null (the reader is then short and at its end).
  const uint8_t* Take(int32_t n) {
    if (n > Size - Pos) {
      Pos = Size;
      Short = true;
      return nullptr;
    }
    const uint8_t* at = Data + Pos;
    Pos += n;
    return at;
  }
  void Skip(int32_t n);
};

// The scalar encodings.
int16_t ReplayI16(float v);               // trunc, held in -32768..32767
uint8_t ReplayU8(float v);                // trunc, held in 0..255
uint8_t QuatByte(float c);                // trunc((c + 1) x 127)
float QuatByteValue(uint8_t b);           // b / 127 - 1
uint16_t Pack5BitVector(const float* v);  // 15ths, each held in -15..15
void Unpack5BitVector(uint16_t w, float* out);
// ((trunc(turns) - 32) x 1024 + trunc(angle x 1024 / 2 pi)) mod 65536.
uint16_t PackWheelSpin(float turns, float angle);
void UnpackWheelSpin(uint16_t w, float* turns, float* angle);
uint16_t PackFovWord(int32_t cockpit, float fov);
void UnpackFovWord(uint16_t w, int32_t* cockpit, float* fov);
// Bit 15 set for a state byte of 0 or more; reads back as state 1 or -1.
uint16_t PackDamagePart(int8_t state, const float* offset);
void UnpackDamagePart(uint16_t w, int8_t* state, float* offset);

// Suspension travel limits of a vehicle's wheels.
struct ReplayTravel {
  float Min, Max;
};

// The records, one kind each. A decode returns false when the buffer ends
// before the record does (what was read stays).
void EncodeReplayHeader(ReplayWriter& w, int32_t frame, const ReplaySnapshot& s);
bool DecodeReplayHeader(ReplayReader& r, ReplaySnapshot* s);
void EncodeReplayCar(ReplayWriter& w, const ReplayCarEntry& e, ReplayTravel travel, int32_t parts);
bool DecodeReplayCar(ReplayReader& r, ReplayCarEntry* e, ReplayTravel travel, int32_t parts);
void EncodeReplayTraffic(ReplayWriter& w, const ReplayCarEntry& e, int32_t type, ReplayTravel travel,
                         int32_t parts);
// The type byte: -1 when it is not below `typeCount`.
bool DecodeReplayTraffic(ReplayReader& r, ReplayCarEntry* e, int32_t* type, int32_t typeCount,
                         ReplayTravel travel, int32_t parts);
void EncodeReplayTrailer(ReplayWriter& w, const ReplayTrailerEntry& e, int32_t wheels,
                         const ReplayTravel* travel, int32_t parts);
bool DecodeReplayTrailer(ReplayReader& r, ReplayTrailerEntry* e, int32_t wheels, const ReplayTravel* travel,
                         int32_t parts);
void EncodeReplayWagon(ReplayWriter& w, const ReplayWagonEntry& e);
bool DecodeReplayWagon(ReplayReader& r, ReplayWagonEntry* e);
void EncodeReplayHeli(ReplayWriter& w, const ReplayHeliEntry& e);
bool DecodeReplayHeli(ReplayReader& r, ReplayHeliEntry* e);

// The whole frame of the race's layout and live vehicles (their travel
// limits and wheel counts); the bytes written (the slot size, less 88 per
// free trailer slot).
int32_t EncodeReplayFrameTo(const ReplaySnapshot& s, int32_t frame, uint8_t* out, int32_t capacity);
// False when the bytes end before the layout does; the snapshot's frame
// number is the one read.
bool DecodeReplayFrameFrom(const uint8_t* in, int32_t size, ReplaySnapshot* s);

// Packs the interpolated snapshot as frame ReplayFrameCount into the next
// slot of the ring, then appends the props' record to the event ring.
// Nothing unless recording.
void EncodeReplayFrame();
// Fills `s` from the ring's frame n: the frame number found in n's slot
// (the snapshot's own when it already holds n). A slot that holds another
// frame (the ring moved past n, or n was not written yet) leaves `s` as it
// was but for its frame number, which becomes the one found. -1 (and `s`
// untouched) without a ring or for a negative n.
int32_t DecodeReplayFrame(int32_t n, ReplaySnapshot* s);
