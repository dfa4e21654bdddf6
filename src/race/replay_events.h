#pragma once

#include <cstdint>

#include "race/replay_ring.h"

struct Particle;
struct SkidMarkSegment;

// The props of the replay and the smoke clouds.
//
// The 128 loose props are not packed into the frames: after each frame a
// record of the props goes to a 1 MiB ring of records, the event ring.
// Moving props are written every frame, resting or vanished ones when their
// state changes, and every prop at least once per 16 KiB of records (a full
// record). Playback rebuilds the props of a frame by walking back through
// the records to the last full one.
//
//   record: u16 frame number, u16 item count n (0..128), n items of 32 bytes
//   item:   u16 (source node + 1) << 8 | prop index; u16 state << 8 | source
//           kind; u16 source object; i16 shadow value x 16384; 6 i16
//           rotation x 16384 (rows 0 to 2, columns 0 and 1); 3 f32 position
//
// Every particle spawned while recording goes to a ring of 8192 records of
// 32 bytes, the cloud ring:
//
//   f32 start time (the recording clock at the spawn); u8 life x 16; 3 i8
//   unit velocity direction x 120; u8 start angle (reduced into 0..2 pi) x
//   16; i8 spin x 200; u8 size x 16; u8 growth x 16; i32 speed x 16384; u32
//   kind << 24 | colour; 3 f32 start position
//
// Skid marks are not kept: the replay shows the skid-mark ring as it is.

constexpr int32_t kReplayEventRingBytes = 1 << 20;
constexpr int32_t kReplayFullRecordSpacing = 16384;
constexpr int32_t kReplayPropItemBytes = 32;
constexpr int32_t kReplayCloudRecords = 8192;
constexpr int32_t kReplayCloudBytes = 32;

struct ReplayEventRingRecord {
  uint8_t Bytes[kReplayEventRingBytes];
  int32_t WritePos;   // offset of the next byte
  int32_t Oldest;     // offset of the oldest record held
  int32_t BytesUsed;  // from the oldest record to the write position
  // Bytes of records written since the program started (64-bit: it never
  // wraps), the position of the last full record, and each frame's record.
  int64_t StreamPos;
  int64_t LastFull;
  uint8_t FullWritten;  // a full record was written since the ring was emptied
  uint16_t LastStates[kReplayPropItems];
  int64_t Offsets[kReplayFrameLimit];
};
extern ReplayEventRingRecord ReplayEventRing;

struct ReplayCloudRingRecord {
  uint8_t Records[kReplayCloudRecords][kReplayCloudBytes];
  int32_t Next;   // the index of the next record (wraps)
  int32_t Count;  // records written since the recording began
};
extern ReplayCloudRingRecord ReplayCloudRing;

// Both rings empty (a new recording); the next prop record is full.
void ResetReplayEvents();

// The props' record of frame k, from the interpolated prop snapshot.
void WritePropRecord(int32_t k, const PropSnapshot& props);
// Appends `length` bytes of the staging buffer, dropping the oldest records
// as room is needed.
void WriteReplayEvents(int32_t length);
// Copies the record at a ring offset into the staging buffer; false when no
// whole record of at most 128 items lies there.
bool ReadReplayEvents(int32_t position);
// Fills `props` for frame n from its record and the ones before it: the
// frame number found (n, or another one when the ring lost frame n's
// record), or -1 when there is none; `props` keeps what it held then.
int32_t LoadPropRecordsForFrame(PropSnapshot* props, int32_t n);
// The frame number of the oldest full record held, -1 none.
int32_t OldestFullRecordFrame();

// One item packed and unpacked (index: the prop's place 0..127).
void PackPropItem(const PropSnapshotItem& item, int32_t index, uint8_t* out);
// The prop index of the item; fills `item`.
int32_t UnpackPropItem(const uint8_t* in, PropSnapshotItem* item);

// The particle spawner's hook: records the particle while recording.
void RecordSmokeCloud(const Particle& particle);
// The skid-mark writer's hook: keeps nothing.
void RecordSkidMark(const SkidMarkSegment& segment, float begin);

// A cloud record packed from a just spawned particle, and read back.
struct SmokeCloud {
  float StartTime;
  float Life;
  float Direction[3];
  float StartAngle;
  float Spin;
  float Size;
  float Growth;
  float Speed;
  int16_t Kind;
  uint32_t Colour;  // 0xRRGGBB
  float StartPos[3];
};
void PackSmokeCloud(const Particle& p, uint8_t* out);
SmokeCloud UnpackSmokeCloud(const uint8_t* in);
// The cloud record of index i (0 the first written since the recording
// began); null when the ring no longer holds it.
const uint8_t* SmokeCloudRecord(int32_t i);
