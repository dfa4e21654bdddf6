/*
 * Records the race into a ring of fixed-size frames at 25 per second and holds the blending that
 * recording and playback share. InitReplayRecording fixes the layout, derives the frame size from
 * it and allocates the ring, so the cars, traffic and trailers must exist by then. After that,
 * RecordReplayFrames captures the world on each call into the Newer snapshot, keeps the previous
 * one as Older, and blends the two at each grid time that has come due before encoding the result.
 * Layout, snapshots and counters are globals that the playback code reads too.
 */
#include "race/replay_ring.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "audio/sound_events.h"
#include "cars/deform.h"
#include "cars/trailers.h"
#include "frame/debug_log.h"
#include "frame/math3d.h"
#include "frame/user_data_folder.h"
#include "platform/ini.h"
#include "race/replay_events.h"
#include "race/replay_frame.h"
#include "race/replay_vehicles.h"
#include "state/car_record.h"
#include "state/engine_frame.h"
#include "state/race_rules.h"
#include "state/race_state.h"
#include "state/traffic_car.h"
#include "state/views.h"
#include "traffic/traffic_damage.h"
#include "world/effects/debris_bursts.h"
#include "world/effects/pool_particles.h"
#include "world/effects/sparks.h"
#include "world/props.h"

ReplayLayoutRecord ReplayLayout;
// Counts the frames since recording began, so it goes on rising after the ring has wrapped round.
int32_t ReplayFrameCount = 0;
int32_t ReplayRingFrames = 0;
int32_t ReplayFrameSize = 0;
// Allocated by InitReplayRecording and released by FreeReplayRing; null while there is no
// recording to hold.
uint8_t* ReplayRing = nullptr;
int32_t ReplayRingWrite = 0;
// The grid time of the last frame written, a multiple of the frame step and not the clock at which
// it was written.
float ReplayLastFrameTime = 0.0f;
// 1 when the latest recording pass wrote at least one frame.
uint8_t ReplayFrameWritten = 0;
// When set, InitReplayRecording stops before it allocates a ring, and the race goes unrecorded.
uint8_t ReplayOffFlag = 0;
ReplaySnapshotsRecord ReplaySnapshots;

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kPi = 3.14159265358979323846f;

// The fixed snapshot buffers.
ReplaySnapshot g_Snapshots[5];
// Five of each: two captured while recording, one for the blended result, two for decoded playback
// frames. The pointers in ReplaySnapshots are swapped, so an index here says nothing about the
// current role.
PropSnapshot g_PropSnapshots[5];

// Undoes whatever swaps an earlier race left behind and sets the frame numbers to -1, meaning that
// no frame is held.
void BindSnapshotBuffers() {
  ReplaySnapshotsRecord& s = ReplaySnapshots;
  s.Older = &g_Snapshots[0];
  s.Newer = &g_Snapshots[1];
  s.Interp = &g_Snapshots[2];
  s.PlayA = &g_Snapshots[3];
  s.PlayB = &g_Snapshots[4];
  s.OlderProps = &g_PropSnapshots[0];
  s.NewerProps = &g_PropSnapshots[1];
  s.InterpProps = &g_PropSnapshots[2];
  s.PlayPropsA = &g_PropSnapshots[3];
  s.PlayPropsB = &g_PropSnapshots[4];
  for (ReplaySnapshot& snap : g_Snapshots) snap.FrameNumber = -1;
  for (PropSnapshot& props : g_PropSnapshots) props.FrameNumber = -1;
}

// Rounds up to an even number, 3 to 4 for example. At two bytes a part, each list then fills a
// multiple of four bytes, as the other pieces of a frame do.
int32_t EvenLength(const DamagePartList& list) {
  const int32_t n = std::clamp<int32_t>(list.Count, 0, kReplayDamageParts);
  return n + (n & 1);
}

// Written with both weights so that f = 0 gives a and f = 1 gives b exactly, which a + (b - a) * f
// does not promise in floats.
float Lerp(float a, float b, float f) {
  return a * (1.0f - f) + b * f;
}

void Lerp3(const float* a, const float* b, float f, float* out) {
  for (int k = 0; k < 3; ++k) out[k] = Lerp(a[k], b[k], f);
}

// Blending element by element shortens and skews the axes: halfway between two axes at right
// angles the length is just 0.71. The last step makes them unit length and perpendicular again.
void LerpRotation(const float* a, const float* b, float f, float* out) {
  for (int k = 0; k < 9; ++k) out[k] = Lerp(a[k], b[k], f);
  OrthonormalizeCols3(out);
}

// Into [0, 2 pi).
float Wrap(float a) {
  if (a >= 0.0f && a < kTwoPi) return a;
  // Less than one turn too far is the common case and is spared the fmod.
  if (a >= kTwoPi && a < 2.0f * kTwoPi) return a - kTwoPi;
  a = std::fmod(a, kTwoPi);
  if (a < 0.0f) a += kTwoPi;
  // A tiny negative angle plus a full turn can round to exactly kTwoPi, which lies outside the
  // range, so it becomes 0.
  return a < kTwoPi ? a : 0.0f;
}

// Offsets are blended, but the states come from the newer snapshot at once, not from the halfway
// point as other switches do. The part count is the older one's.
void LerpDamage(const ReplayDamageParts& o, const ReplayDamageParts& n, float f, ReplayDamageParts* out) {
  out->Count = o.Count;
  const int32_t count = std::min<int32_t>(o.Count, kReplayDamageParts);
  for (int32_t i = 0; i < count; ++i) {
    Lerp3(o.Offsets[i], n.Offsets[i], f, out->Offsets[i]);
    out->States[i] = n.States[i];
  }
}

// The three ten-bit levels are taken apart first, as blending the packed word would spill one
// level into the next. Fractions are cut off: halfway between 512 and 513 gives 512.
uint32_t LerpSoundLevels(uint32_t o, uint32_t n, float f) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 20; shift += 10) {
    const float a = float((o >> shift) & 1023u), b = float((n >> shift) & 1023u);
    out |= (uint32_t(std::clamp(Lerp(a, b, f), 0.0f, 1023.0f)) & 1023u) << shift;
  }
  return out;
}

// A car wheel. While recording the spin values are rates: the angle follows
// the rotation the two rates make over the snapshots' time apart, and the
// value becomes the whole turns since the frame before; in playback they
// are those turns.
void InterpolateCarWheel(const ReplayWheel& o, const ReplayWheel& n, float f, float span, bool playback,
                         ReplayWheel* out) {
  // Playback example: from angle 6.0 to 0.5 with one whole turn, the wheel runs from 6.0 to 6.78,
  // so f = 0.5 gives 6.39. Without the turn count it would seem to roll backwards to 0.5.
  const float g = 1.0f - f;
  out->Travel = Lerp(o.Travel, n.Travel, f);
  if (playback) {
    out->SpinAngle = o.SpinAngle * g + (n.SpinAngle + kTwoPi * n.SpinValue) * f;
    out->SpinValue = n.SpinValue;
  } else {
    // The rates predict where the wheel should end up, and the captured angle corrects that. From
    // 6.0 at a rate of 50 over 0.02 s, e is 7.0, which wraps to 0.717; against a captured 0.70 the
    // error h is 0.017. e - h is then the captured angle plus the right number of turns, 6.983.
    const float e = o.SpinAngle + (o.SpinValue + n.SpinValue) * 0.5f * span;
    float h = Wrap(e) - n.SpinAngle;
    // Takes the error the short way round, so that an angle just past zero and one just short of a
    // full turn count as close together.
    if (h > kPi) h -= kTwoPi;
    if (h < -kPi) h += kTwoPi;
    const float angle = Wrap(o.SpinAngle * g + f * (e - h));
    out->SpinAngle = angle;
    // Finds how many times the angle passed zero during one frame step. At rate 50 a step turns
    // 2.0 radians; if the wheel ends at 0.21, q is 0.28 and the result is 1. When q is exactly 0
    // the wheel started from zero, so no turn is added.
    const float q = ((g * o.SpinValue + f * n.SpinValue) * kReplayFrameStep - angle) / kTwoPi;
    out->SpinValue = q == 0.0f ? 0.0f : std::floor(q) + 1.0f;
  }
  // The newer quaternion goes first because SlerpQuat returns its second argument at 0 and its
  // first at 1.
  SlerpQuat(n.Quat, o.Quat, f, out->Quat);
  out->Contact = f < 0.5f ? o.Contact : n.Contact;
}

// A traffic or trailer wheel: everything blended plainly.
void InterpolatePlainWheel(const ReplayWheel& o, const ReplayWheel& n, float f, ReplayWheel* out) {
  // No turn count is used here, so SpinValue is cleared instead of blended.
  out->Travel = Lerp(o.Travel, n.Travel, f);
  out->SpinAngle = Lerp(o.SpinAngle, n.SpinAngle, f);
  out->SpinValue = 0.0f;
  SlerpQuat(n.Quat, o.Quat, f, out->Quat);
  out->Contact = f < 0.5f ? o.Contact : n.Contact;
}

// What cars and traffic cars blend alike.
void InterpolateBody(const ReplayCarEntry& o, const ReplayCarEntry& n, float f, ReplayCarEntry* out) {
  // Flags cannot be blended, so they switch over at the halfway point.
  const ReplayCarEntry& nearer = f < 0.5f ? o : n;
  Lerp3(o.Pos, n.Pos, f, out->Pos);
  LerpRotation(o.Rot, n.Rot, f, out->Rot);
  out->EngineLoad = Lerp(o.EngineLoad, n.EngineLoad, f);
  out->Throttle = Lerp(o.Throttle, n.Throttle, f);
  out->Steering = Lerp(o.Steering, n.Steering, f);
  out->Rpm = Lerp(o.Rpm, n.Rpm, f);
  out->Dirt = Lerp(o.Dirt, n.Dirt, f);
  Lerp3(o.HeadSway, n.HeadSway, f, out->HeadSway);
  out->Flags = nearer.Flags;
  LerpDamage(o.Damage, n.Damage, f, &out->Damage);
}

void InterpolateCar(const ReplayCarEntry& o, const ReplayCarEntry& n, float f, float span, int32_t wheels,
                    bool playback, ReplayCarEntry* out) {
  for (int32_t w = 0; w < wheels; ++w)
    InterpolateCarWheel(o.Wheels[w], n.Wheels[w], f, span, playback, &out->Wheels[w]);
  InterpolateBody(o, n, f, out);
  out->Continuity = 0;
  out->Blink = Lerp(o.Blink, n.Blink, f);
  out->Signal = (f < 0.5f ? o : n).Signal;
  // An index along the track has no meaningful middle value, so the newer one is taken as it is.
  out->TrackPoint = n.TrackPoint;
  out->SoundLevels = LerpSoundLevels(o.SoundLevels, n.SoundLevels, f);
}

void InterpolateTraffic(const ReplayCarEntry& o, const ReplayCarEntry& n, float f, int32_t wheels,
                        ReplayCarEntry* out) {
  const ReplayCarEntry& nearer = f < 0.5f ? o : n;
  for (int32_t w = 0; w < wheels; ++w) InterpolatePlainWheel(o.Wheels[w], n.Wheels[w], f, &out->Wheels[w]);
  InterpolateBody(o, n, f, out);
  float d2 = 0.0f;
  for (int k = 0; k < 3; ++k) d2 += (o.Pos[k] - n.Pos[k]) * (o.Pos[k] - n.Pos[k]);
  // Set while the car is active and moved less than 50 units between the snapshots (2500 is the
  // square). A car that jumped farther than that gets 0.
  out->Continuity = d2 < 2500.0f && (nearer.Flags & kReplayTrafficActive) ? 1 : 0;
  // The upper ten bits are a number and are blended and rounded: 100 and 103 at f = 0.5 give 102.
  // The low six bits are switches and come from the nearer snapshot.
  const float counter = std::floor(Lerp(float(o.Signal >> 6), float(n.Signal >> 6), f) + 0.5f);
  out->Signal = uint16_t((nearer.Signal & 0x3F) | (uint32_t(std::clamp(counter, 0.0f, 1023.0f)) << 6));
  // The phase runs from 0 to 1 and starts over, so a smaller newer value means that it wrapped.
  // From 0.9 to 0.1 at f = 0.75, the sum is 0.225 + 0.825 = 1.05, which becomes 0.05.
  float blink = o.Blink > n.Blink ? o.Blink * (1.0f - f) + (n.Blink + 1.0f) * f : Lerp(o.Blink, n.Blink, f);
  if (blink > 1.0f) blink -= 1.0f;
  out->Blink = blink;
  out->TrackPoint = n.TrackPoint;
  out->SoundLevels = n.SoundLevels;
}

void InterpolateTrailer(const ReplayTrailerEntry& o, const ReplayTrailerEntry& n, float f,
                        ReplayTrailerEntry* out) {
  for (int32_t w = 0; w < kReplayTrailerWheels; ++w)
    InterpolatePlainWheel(o.Wheels[w], n.Wheels[w], f, &out->Wheels[w]);
  // A support is blended when both snapshots have it above zero; otherwise it is 0, so it does not
  // grow or shrink through values that neither snapshot had.
  for (int k = 0; k < 4; ++k)
    out->Supports[k] =
        o.Supports[k] > 0.0f && n.Supports[k] > 0.0f ? Lerp(o.Supports[k], n.Supports[k], f) : 0.0f;
  Lerp3(o.Pos, n.Pos, f, out->Pos);
  LerpRotation(o.Rot, n.Rot, f, out->Rot);
  out->Dirt = Lerp(o.Dirt, n.Dirt, f);
  LerpDamage(o.Damage, n.Damage, f, &out->Damage);
}

void CapturePropItem(const SinglePylon& p, PropSnapshotItem* item) {
  // An unused record or one of unknown origin becomes an empty item of state 0, with an identity
  // rotation so that the matrix stays valid.
  if (!p.inUse || p.originKind < 0 || p.originKind > kOriginNone) {
    *item = PropSnapshotItem{};
    item->Rot[0] = item->Rot[4] = item->Rot[8] = 1.0f;
    return;
  }
  // 1 is an awake prop, 2 a sleeping one. InterpolatePropSnapshot tells its cases apart by these
  // values.
  item->State = uint16_t(1 + (p.asleep ? 1 : 0));
  // Debris has no source object: its model slot stands in for it.
  item->SourceObject = uint16_t(p.originKind <= kStaticDynamicProp ? p.originIndex : p.modelSlot);
  item->SourceNode = p.partIndex;
  item->SourceKind = uint16_t(p.originKind);
  item->Pos[0] = p.position.x, item->Pos[1] = p.position.y, item->Pos[2] = p.position.z;
  item->Spin = p.shadowValue;
  std::copy(p.orientation.m, p.orientation.m + 9, item->Rot);
}

// The older item rebuilt from the newer at its rest pose.
void RestartItem(const PropSnapshotItem& newer, PropSnapshotItem* older, PropSnapshot* olderProps) {
  *older = newer;
  // Needs the source fields just copied from the newer item. An item without a rest pose keeps the
  // newer pose and so stands still through the blend.
  ComputePropRestPose(older);
  // The block no longer matches the frame it was loaded for, so it must not be reused as that
  // frame.
  olderProps->FrameNumber = -1;
}

}  // namespace

// ---- Setting up --------------------------------------------------------------------------

int32_t ComputeReplayFrameSize(const ReplayLayoutRecord& L) {
  // A header of 28 bytes, a fixed size for each entry and two bytes for each breakable part,
  // rounded by EvenLength. Two cars with 3 and 4 parts and nothing else take 28 + 184 + 8 + 8 =
  // 228 bytes. The ring is allocated from this, so a change to the frame's contents must be
  // matched here.
  int32_t size = 28 + 92 * L.Cars + 84 * L.Traffic + 88 * L.Trailers + 8 * L.Wagons + 12 * L.Helis;
  for (int32_t i = 0; i < L.Cars && i < kReplayCarEntries; ++i) size += 2 * EvenLength(L.CarParts[i]);
  for (int32_t i = 0; i < L.Traffic && i < kReplayTrafficEntries; ++i)
    size += 2 * EvenLength(L.TrafficParts[i]);
  for (int32_t i = 0; i < L.Trailers && i < kReplayTrailerEntries; ++i)
    size += 2 * EvenLength(L.TrailerParts[i]);
  return size;
}

// Seconds to frames at 25 per second: 20 s make 500 frames if the limits allow them.
int32_t ReplayRingFramesFor(int32_t rewMax) {
  return std::clamp(rewMax, kReplayMinSeconds, kReplayMaxSeconds) * 25;
}

int32_t ReadReplayRingFrames(const char* configFile) {
  int32_t rewind = int32_t(platform::GetPrivateProfileInt("Replay", "Rewind", 10, configFile));
  if (rewind < kReplayMinSeconds) rewind = kReplayMinSeconds;
  // Rewind serves as the default, so a configuration without RewMax gets a ring as long as its
  // rewind time.
  const int32_t rewMax = int32_t(platform::GetPrivateProfileInt("Replay", "RewMax", rewind, configFile));
  if (rewMax < kReplayMinSeconds || rewMax > kReplayMaxSeconds)
    DebugLog("Replay: RewMax %d is outside %d..%d s, using %d\n", rewMax, kReplayMinSeconds,
             kReplayMaxSeconds, std::clamp(rewMax, kReplayMinSeconds, kReplayMaxSeconds));
  return ReplayRingFramesFor(rewMax);
}

// Lists the groups of kinds 1, 3 and 6 in rising order, leaving out group 0; a null block gives an
// empty list. Frames store part values by position in this list and not by group, so it has to
// stay unchanged for as long as the recording is used.
void BuildDamagePartList(const PartStateBlock* block, DamagePartList* out) {
  out->Count = 0;
  if (!block) return;
  const int32_t groups = std::clamp(block->PartCount, 0, kPartStateSlots);
  for (int32_t g = 1; g < groups && out->Count < kReplayDamageParts; ++g) {
    const int32_t kind = block->PartStates[g].Kind;
    if (kind == 1 || kind == 3 || kind == 6) out->Parts[out->Count++] = uint8_t(g);
  }
}

// May be called with no ring, as deleting null does nothing. Clearing ReplayRecording along with
// the pointer keeps RecordReplayFrames from writing to freed memory.
void FreeReplayRing() {
  if (ReplayRing)
    DebugLog("Replay: %d frames recorded, %lld bytes of prop records, %d smoke clouds\n", ReplayFrameCount,
             static_cast<long long>(ReplayEventRing.StreamPos), ReplayCloudRing.Count);
  delete[] ReplayRing;
  ReplayRing = nullptr;
  ReplayRecording = 0;
}

void InitReplayRecording() {
  // 1. and 2.
  RewindDelay = -1.0f;
  ReplayFrameCount = 0;
  FreeReplayRing();
  if (ReplayOffFlag) return;

  // 4. and 5. What the frames hold.
  ReplayLayoutRecord& L = ReplayLayout;
  // The counts are fixed here for the whole recording, because the size and layout of each frame
  // depend on them.
  L.Cars = std::clamp(CarCount, 0, kReplayCarEntries);
  L.Traffic = TrafficCarArray ? std::clamp(TrafficCarCount, 0, kReplayTrafficEntries) : 0;
  L.Trailers = 0;
  // The highest slot in use plus one, not the number of trailers: with slots 0 and 2 taken this
  // gives 3. Slot 1 still has an entry in the frame, so an entry's index equals its slot.
  for (int32_t i = 0; i < kTrailerSlots && i < kReplayTrailerEntries; ++i)
    if (!TrailerArray[i].Free) L.Trailers = i + 1;
  L.Wagons = ReplayWagonCount();
  L.Helis = ReplayHeliCount();
  for (int32_t i = 0; i < L.Cars; ++i) BuildDamagePartList(&CarArray[i].Parts, &L.CarParts[i]);
  for (int32_t i = 0; i < L.Traffic; ++i) BuildDamagePartList(&TrafficCarArray[i].Parts, &L.TrafficParts[i]);
  for (int32_t i = 0; i < L.Trailers; ++i) {
    L.TrailerParts[i].Count = 0;
    if (!TrailerArray[i].Free) BuildDamagePartList(&TrailerArray[i].Parts, &L.TrailerParts[i]);
  }
  // Must come after the part lists, whose lengths are part of the size.
  ReplayFrameSize = ComputeReplayFrameSize(L);

  // 6.
  ReplayRecordClock = 0.0f;
  ReplayLastFrameTime = 0.0f;
  ReplayFrameWritten = 0;
  TrafficHitNoteTime = -60.0f;
  BindSnapshotBuffers();
  ReplaySnapshots.OlderTime = ReplaySnapshots.NewerTime = 0.0f;

  // 7. and 8.
  ReplayRingFrames = ReadReplayRingFrames((UserDataFolderPath() + "\\Config.ini").c_str());
  // Both factors are widened first, so that the product is not computed in 32-bit int.
  const size_t bytes = size_t(ReplayRingFrames) * size_t(ReplayFrameSize);
  // Zeroed here, on the loader's time: the first lap of the ring then
  // takes no page faults while racing.
  ReplayRing = new (std::nothrow) uint8_t[bytes]();
  // The race goes on without a replay: ReplayRecording is still 0 from FreeReplayRing above.
  if (!ReplayRing) {
    DebugLog("Replay: no memory for a ring of %d frames of %d bytes; the race is not recorded\n",
             ReplayRingFrames, ReplayFrameSize);
    return;
  }

  // 9. and 3.
  ResetReplayEvents();
  ReplayRingWrite = 0;
  // Switched on last, once the layout, the buffers and the ring are ready.
  ReplayRecording = 1;
  DebugLog("Replay: recording %d frames of %d bytes (%d cars, %d traffic cars, %d trailer slots)\n",
           ReplayRingFrames, ReplayFrameSize, L.Cars, L.Traffic, L.Trailers);
}

// ---- Recording -------------------------------------------------------------------------

void RecordReplayFrames() {
  // 1. and 2.
  if (ReplayMode) return;
  // The clock runs on even when nothing is recorded, but it stands still while a replay is on
  // show.
  ReplayRecordClock += FrameTime;
  if (!ReplayRecording) return;

  // 3. and 4. The histories keep what the ring's window needs.
  const float window = ReplayRecordClock - float(ReplayRingFrames) * kReplayFrameStep;
  for (int32_t i = 0; i < CarCount && i < kCarSlots; ++i) TrimDeformHistory(&CarArray[i].Deform, window);
  if (TrafficCarArray)
    for (int32_t i = 0; i < TrafficCarCount; ++i) TrimDeformHistory(&TrafficCarArray[i].Deform, window);
  for (Haenger& t : TrailerArray)
    if (!t.Free) TrimDeformHistory(&t.Deform, window);
  // Effects are kept three seconds longer than the ring's window, so one that began shortly before
  // the oldest frame is still known. With the clock at 60 and a ring of 500 frames, the window
  // starts at 40 and effects are kept from 37.
  TrimEffectHistory(window - 3.0f);
  TrimDebrisHistory(window - 3.0f);
  TrimParticleSpawnLog(window - 3.0f);
  DropSoundEventsBefore(window);

  // 5. and 6.
  if (ReplayFrameCount >= kReplayFrameLimit) return;
  ReplaySnapshotsRecord& s = ReplaySnapshots;
  // The last capture becomes the older end, and the oldest buffer is free for the capture below.
  // Only the pointers move, so this has to come before both captures.
  std::swap(s.Older, s.Newer);
  std::swap(s.OlderProps, s.NewerProps);
  s.OlderTime = s.NewerTime;
  s.NewerTime = ReplayRecordClock;
  CaptureReplaySnapshot();
  CapturePropSnapshot();

  // 7.
  if (ReplayFrameCount == 0) {
    // The first pass has no earlier capture. Copying the new one and giving it the same time makes
    // the span zero, so frame 0 is this capture itself.
    CopyReplaySnapshot(*s.Newer, s.Older);
    s.OlderTime = ReplayRecordClock;
    *s.OlderProps = *s.NewerProps;
  }

  // 8. The frames due on the 25 Hz grid, each at its own fraction.
  ReplayFrameWritten = 0;
  // A slow displayed frame can owe several recorded ones. With the last frame at 1.00 and the
  // clock at 1.09, the frames at 1.04 and 1.08 are both written in this pass.
  while (ReplayFrameCount < kReplayFrameLimit &&
         (ReplayFrameCount == 0 || ReplayRecordClock - ReplayLastFrameTime >= kReplayFrameStep)) {
    const int32_t k = ReplayFrameCount;
    // Worked out from the frame number instead of adding a step each time, so rounding errors do
    // not build up over a long race.
    ReplayLastFrameTime = float(k) * kReplayFrameStep;
    const float span = s.NewerTime - s.OlderTime;
    // With captures at 1.03 and 1.09, the frame at 1.04 gets f = 0.17 and the one at 1.08 gets
    // 0.83. A span close to zero would blow up the division and gives 0 instead.
    const float f = std::fabs(span) > 1e-6f ? (ReplayLastFrameTime - s.OlderTime) / span : 0.0f;
    InterpolateReplaySnapshot(*s.Older, *s.Newer, s.Interp, f, false);
    InterpolatePropSnapshot(s.InterpProps, *s.NewerProps, s.OlderProps, f);
    EncodeReplayFrame();
    // Raised after the encoding, so that EncodeReplayFrame still runs with the count equal to the
    // number of the frame it writes.
    ReplayFrameCount = k + 1;
    ReplayFrameWritten = 1;
  }
}

void CaptureReplaySnapshot() {
  // Overwrites the Newer buffer, so the caller must have swapped the pointers first or the
  // previous capture is lost.
  ReplaySnapshot& s = *ReplaySnapshots.Newer;
  const ReplayLayoutRecord& L = ReplayLayout;
  const ViewRecord& view = CurrentView ? *CurrentView : Views[0];
  std::copy(view.CamPos, view.CamPos + 3, s.CamPos);
  std::copy(view.CamRot, view.CamRot + 9, s.CamRot);
  s.Fov = view.ProjDist;
  s.Cockpit = ReplayCockpitFlag();
  for (int32_t i = 0; i < L.Cars; ++i) CaptureCarEntry(CarArray[i], L.CarParts[i], &s.Cars[i]);
  if (TrafficCarArray)
    for (int32_t i = 0; i < L.Traffic && i < TrafficCarCount; ++i)
      CaptureTrafficEntry(TrafficCarArray[i], L.TrafficParts[i], &s.Traffic[i]);
  for (int32_t i = 0; i < L.Trailers; ++i)
    if (!TrailerArray[i].Free) CaptureTrailerEntry(TrailerArray[i], L.TrailerParts[i], &s.Trailers[i]);
  for (int32_t i = 0; i < L.Wagons; ++i) CaptureWagonEntry(i, &s.Wagons[i]);
  for (int32_t i = 0; i < L.Helis; ++i) CaptureHeliEntry(i, &s.Helis[i]);
}

void CapturePropSnapshot() {
  PropSnapshot& props = *ReplaySnapshots.NewerProps;
  for (int32_t i = 0; i < kReplayPropItems && i < kPropPoolSize; ++i)
    CapturePropItem(PropPool.records[i], &props.Items[i]);
}

// ---- Blending --------------------------------------------------------------------------

void InterpolateReplaySnapshot(const ReplaySnapshot& o, const ReplaySnapshot& n, ReplaySnapshot* out, float f,
                               bool playback) {
  const ReplayLayoutRecord& L = ReplayLayout;
  const ReplaySnapshotsRecord& s = ReplaySnapshots;
  // 1. The header; the cockpit flag of the nearer snapshot, as every other
  // switch.
  Lerp3(o.CamPos, n.CamPos, f, out->CamPos);
  out->Fov = Lerp(o.Fov, n.Fov, f);
  out->Cockpit = f < 0.5f ? o.Cockpit : n.Cockpit;
  LerpRotation(o.CamRot, n.CamRot, f, out->CamRot);
  // 2. and 3.
  const float span = s.NewerTime - s.OlderTime;
  for (int32_t i = 0; i < L.Cars; ++i) {
    const int32_t wheels = std::clamp(CarArray[i].Models.WheelCount, 0, kReplayCarWheels);
    InterpolateCar(o.Cars[i], n.Cars[i], f, span, wheels, playback, &out->Cars[i]);
  }
  // 4.
  for (int32_t i = 0; i < L.Traffic; ++i) {
    // The wheel count is read from the live car, so a missing array or an index past the current
    // traffic gives no wheels to blend.
    const int32_t wheels = TrafficCarArray && i < TrafficCarCount && TrafficCarArray[i].wheels
                               ? std::clamp(TrafficCarArray[i].wheelCount, 0, kReplayCarWheels)
                               : 0;
    InterpolateTraffic(o.Traffic[i], n.Traffic[i], f, wheels, &out->Traffic[i]);
  }
  // 5. and 6.
  for (int32_t i = 0; i < L.Trailers; ++i)
    if (!TrailerArray[i].Free) InterpolateTrailer(o.Trailers[i], n.Trailers[i], f, &out->Trailers[i]);
  for (int32_t i = 0; i < L.Wagons; ++i)
    for (int k = 0; k < 2; ++k) out->Wagons[i].Path[k] = Lerp(o.Wagons[i].Path[k], n.Wagons[i].Path[k], f);
  for (int32_t i = 0; i < L.Helis; ++i) {
    out->Helis[i].Path = Lerp(o.Helis[i].Path, n.Helis[i].Path, f);
    Lerp3(o.Helis[i].Motion, n.Helis[i].Motion, f, out->Helis[i].Motion);
  }
}

void InterpolatePropSnapshot(PropSnapshot* out, const PropSnapshot& newer, PropSnapshot* older, float f) {
  // Slot i may hold different props in the two snapshots, so each pair is sorted by state and
  // source first. Props that are in both, with at least one awake, are blended directly; one that
  // is gone from the newer snapshot disappears at once.
  for (int32_t i = 0; i < kReplayPropItems; ++i) {
    const PropSnapshotItem& n = newer.Items[i];
    PropSnapshotItem& o = older->Items[i];
    PropSnapshotItem& r = out->Items[i];
    if (o.State == 0 && n.State == 0) {
      r = o;
      continue;
    }
    if (o.State != 0 && n.State == 0) {
      r = n;
      continue;
    }
    // The prop came into the slot between the snapshots. Its older end is rebuilt at the rest
    // pose, so the blend shows it leaving its place instead of popping up on the way.
    if (o.State == 0) {
      RestartItem(n, &o, older);
    } else if (o.SourceObject != n.SourceObject || o.SourceNode != n.SourceNode ||
               o.SourceKind != n.SourceKind) {
      RestartItem(n, &o, older);
    } else if (o.State == 2 && n.State == 2) {
      r = o;
      continue;
    }
    // A blended prop counts as awake, even if one of its two ends was asleep.
    r.State = 1;
    r.SourceObject = o.SourceObject;
    r.SourceNode = o.SourceNode;
    r.SourceKind = o.SourceKind;
    Lerp3(o.Pos, n.Pos, f, r.Pos);
    r.Spin = Lerp(o.Spin, n.Spin, f);
    LerpRotation(o.Rot, n.Rot, f, r.Rot);
  }
}

void ComputePropRestPose(PropSnapshotItem* item) {
  // Kinds above this have no static object to look up, so the item keeps its pose.
  if (item->SourceKind > kStaticDynamicProp) return;
  Vec3 position;
  Mat3 orientation;
  float shadow = 0.0f;
  // The results go into locals first, so a failed lookup leaves the item untouched.
  if (!StaticObjectRestPose(item->SourceKind, item->SourceObject, item->SourceNode, &position, &orientation,
                            &shadow))
    return;
  item->Pos[0] = position.x, item->Pos[1] = position.y, item->Pos[2] = position.z;
  std::copy(orientation.m, orientation.m + 9, item->Rot);
  item->Spin = shadow;
}

void CopyReplaySnapshot(const ReplaySnapshot& n, ReplaySnapshot* o) {
  const ReplayLayoutRecord& L = ReplayLayout;
  o->Cockpit = n.Cockpit;
  std::copy(n.CamPos, n.CamPos + 3, o->CamPos);
  o->Fov = n.Fov;
  std::copy(n.CamRot, n.CamRot + 9, o->CamRot);
  // Copies just the entries that the layout uses; the rest of the arrays is not touched.
  std::copy(n.Cars, n.Cars + L.Cars, o->Cars);
  std::copy(n.Traffic, n.Traffic + L.Traffic, o->Traffic);
  std::copy(n.Trailers, n.Trailers + L.Trailers, o->Trailers);
  // The wagons and helicopters too: the first frame blends from them.
  std::copy(n.Wagons, n.Wagons + L.Wagons, o->Wagons);
  std::copy(n.Helis, n.Helis + L.Helis, o->Helis);
}

// ---- Helpers ---------------------------------------------------------------------------

void SlerpQuat(const float* p, const float* q, float t, float* out) {
  float d = p[0] * q[0] + p[1] * q[1] + p[2] * q[2] + p[3] * q[3];
  // Equal quaternions (no angle between them) and the ends need no
  // trigonometry.
  if (d >= 1.0f || t == 0.0f) {
    for (int k = 0; k < 4; ++k) out[k] = q[k];
    return;
  }
  // Rounding can push the dot product slightly below -1, where acos would return NaN.
  d = std::max(d, -1.0f);
  const float angle = std::acos(d);
  const float s = std::sqrt(1.0f - d * d);
  // At nearly opposite quaternions the angle is close to pi and s close to zero, and the division
  // by s below would blow up. The second quaternion is returned instead.
  if (angle < 1e-6f || std::fabs(s) < 1e-6f) {
    for (int k = 0; k < 4; ++k) out[k] = q[k];
    return;
  }
  // sin((1 - t) angle) = sin(angle) cos(t angle) - cos(angle) sin(t angle),
  // with sin(angle) = s and cos(angle) = d.
  const float st = std::sin(t * angle), ct = std::cos(t * angle);
  // The weights of q and p: 1 and 0 at t = 0, moving to 0 and 1 at t = 1.
  const float a = (s * ct - d * st) / s, b = st / s;
  for (int k = 0; k < 4; ++k) out[k] = q[k] * a + p[k] * b;
}

// Gives the position on the trail at time t and needs the samples in order of time. Times outside
// the trail get its first or last point, and an empty trail gives the origin. A single sample is
// caught by the end checks, so the search below has at least two.
void SampleCarTrail(const CarTrail& trail, float t, float* out) {
  const int32_t n = std::clamp(trail.Count, 0, kTrailSamples);
  if (n == 0) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  const TrailSample* s = trail.Samples;
  const TrailSample* pick = nullptr;
  if (t <= s[0].time) pick = &s[0];
  if (t >= s[n - 1].time) pick = &s[n - 1];
  if (pick) {
    out[0] = pick->x, out[1] = pick->y, out[2] = pick->z;
    return;
  }
  int32_t lo = 0, hi = n - 1;  // s[lo].time < t < s[hi].time
  // Halves the range until lo and hi are neighbours, keeping the time at lo at or before t and the
  // one at hi after it.
  while (hi - lo > 1) {
    const int32_t mid = (lo + hi) / 2;
    if (s[mid].time <= t)
      lo = mid;
    else
      hi = mid;
  }
  const float span = s[hi].time - s[lo].time;
  const float f = span > 0.0f ? (t - s[lo].time) / span : 0.0f;
  out[0] = Lerp(s[lo].x, s[hi].x, f);
  out[1] = Lerp(s[lo].y, s[hi].y, f);
  out[2] = Lerp(s[lo].z, s[hi].z, f);
}
