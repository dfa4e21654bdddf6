// The packed replay frame: the scalar encodings with their worked examples
// as golden bytes, the record sizes, the slot size of a layout, the ring's
// size from the settings, round trips of every record kind within the
// format's precision, decodes that stop at the end of the bytes, and the
// blending helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/user_data_folder.h"
#include "platform/ini.h"
#include "race/replay_frame.h"
#include "race/replay_ring.h"
#include "state/car_record.h"

namespace {

// One turn in radians. Comparisons below allow one angle step: a 1024th of a turn for car wheels,
// a 255th for traffic and trailer wheels.
constexpr float kTwoPi = 6.28318530717958647692f;

// The fill is 0xCD, not 0, so a byte that an encoder skips stays visible: a test that finds 0 in
// padding knows the encoder wrote it.
std::vector<uint8_t> Bytes(int32_t n) {
  return std::vector<uint8_t>(size_t(n), 0xCD);
}

TEST(ReplayScalars, WheelSpinPacksTurnsAndAngle) {
  // 3 turns at 1 rad: (3 - 32) x 1024 + 162, a negative number kept as its
  // 16-bit pattern; back as angle 162 x 2 pi / 1024 and 3 turns.
  const uint16_t w = PackWheelSpin(3.0f, 1.0f);
  // 1 rad is 162.97 steps of 2 pi / 1024 and the fraction is cut, not rounded. The sum is -29534,
  // which as an unsigned word is 36002, or 0x8CA2.
  EXPECT_EQ(w, uint16_t((3 - 32) * 1024 + 162));
  float turns = 0, angle = 0;
  UnpackWheelSpin(w, &turns, &angle);
  EXPECT_EQ(turns, 3.0f);
  EXPECT_FLOAT_EQ(angle, 162.0f * kTwoPi / 1024.0f);
  // Every whole number of turns of the field's range comes back.
  for (float t : {-32.0f, -1.0f, 0.0f, 1.0f, 31.0f}) {
    // -32 and 31 are the ends of the six bits above the angle. The angle may come back almost a
    // whole step low, because packing cuts it: 6 rad is 977.85 steps and is kept as 977.
    UnpackWheelSpin(PackWheelSpin(t, 6.0f), &turns, &angle);
    EXPECT_EQ(turns, t);
    EXPECT_NEAR(angle, 6.0f, kTwoPi / 1024.0f);
  }
}

TEST(ReplayScalars, FieldOfViewWordHoldsFourteenBits) {
  int32_t cockpit = -1;
  float fov = 0;
  // 4.5 x 4096 is 18432, more than fourteen bits hold, so the field stays at 16383 and does not
  // spill into the cockpit bit at 0x4000. Read back, 16383 / 4096 is 3.99976.
  EXPECT_EQ(PackFovWord(0, 4.5f), 16383);
  UnpackFovWord(16383, &cockpit, &fov);
  EXPECT_EQ(cockpit, 0);
  EXPECT_NEAR(fov, 3.99976f, 1e-5f);
  const uint16_t w = PackFovWord(1, 1.1f);
  EXPECT_EQ(w, uint16_t(0x4000 | 4506));  // floor(1.1 x 4096 + 0.5)
  UnpackFovWord(w, &cockpit, &fov);
  EXPECT_EQ(cockpit, 1);
  EXPECT_NEAR(fov, 1.1f, 1.0f / 4096.0f);
}

// The top bit records whether the state is 0 or more; the state's exact value is lost. It reads
// back as 1 or -1, so 0 returns as 1 and -100 as -1, which is 255 when compared as a byte.
TEST(ReplayScalars, DamagePartKeepsWhetherThePartIsOn) {
  const float offset[3] = {0.5f, -0.25f, 1.0f};
  struct Case {
    int8_t state;
    bool bit;
    uint8_t back;
  };
  for (const Case& c : {Case{-1, false, 255}, Case{0, true, 1}, Case{1, true, 1}, Case{-100, false, 255}}) {
    const uint16_t w = PackDamagePart(c.state, offset);
    EXPECT_EQ((w & 0x8000) != 0, c.bit) << int(c.state);
    int8_t state = 0;
    float back[3];
    UnpackDamagePart(w, &state, back);
    EXPECT_EQ(uint8_t(state), c.back) << int(c.state);
    // Offsets are stored in fifteenths, so a component may be off by up to one step: 0.5 is 7.5
    // steps and cannot return exactly.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], offset[k], 1.0f / 15.0f) << k;
  }
}

TEST(ReplayScalars, OutOfRangeValuesStayWithinTheirFields) {
  // A 5-bit component beyond +-1 holds at +-1 instead of wrapping to the
  // other sign; scaled shorts and bytes hold at their ends, NaN gives 0.
  const float big[3] = {1.5f, -2.0f, 0.2f};
  float back[3];
  Unpack5BitVector(Pack5BitVector(big), back);
  EXPECT_FLOAT_EQ(back[0], 1.0f);
  EXPECT_FLOAT_EQ(back[1], -1.0f);
  EXPECT_FLOAT_EQ(back[2], 3.0f / 15.0f);
  // 2 x 16384 is 32768, one past the largest short. Without the limit it would turn into -32768.
  EXPECT_EQ(ReplayI16(2.0f * 16384.0f), 32767);
  EXPECT_EQ(ReplayI16(-40000.0f), -32768);
  EXPECT_EQ(ReplayI16(std::nanf("")), 0);
  EXPECT_EQ(ReplayU8(1.2f * 255.0f), 255);
  EXPECT_EQ(ReplayU8(-3.0f), 0);
  // A quaternion component from -1 to 1 maps to 0 to 254, leaving 255 unused, so that 0 falls
  // exactly on 127 and survives the round trip.
  EXPECT_EQ(QuatByte(1.0f), 254);
  EXPECT_EQ(QuatByte(-1.0f), 0);
  EXPECT_FLOAT_EQ(QuatByteValue(127), 0.0f);
}

// ---- Records ---------------------------------------------------------------------------

ReplayCarEntry SampleCar() {
  ReplayCarEntry e{};
  e.EngineLoad = 0.6f, e.Throttle = 0.8f, e.Steering = -0.35f, e.Rpm = 5432.0f;
  e.Pos[0] = 1234.5f, e.Pos[1] = -20.25f, e.Pos[2] = 987.0f;
  // A rotation about y by 0.3 rad (columns right, up, forward).
  const float c = std::cos(0.3f), s = std::sin(0.3f);
  const float rot[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
  std::memcpy(e.Rot, rot, sizeof rot);
  // The wheels differ from one another, so a decoder that mixes up slots is caught. Wheel w is
  // turned by 0.2 x w rad about x (the quaternion takes half of that), and the turn counts start
  // at -2 to cover negative ones.
  for (int w = 0; w < kReplayCarWheels; ++w) {
    ReplayWheel& wh = e.Wheels[w];
    wh.Travel = 2.0f + 0.5f * float(w);
    wh.SpinAngle = 0.9f * float(w);
    wh.SpinValue = float(w - 2);
    const float half = 0.1f * float(w);
    wh.Quat[0] = std::sin(half), wh.Quat[3] = std::cos(half);
    wh.Contact = w & 1;
  }
  e.Flags = 0x2B;
  e.TrackPoint = 321;
  // Three ten-bit levels in one word, the top one full, so a lost or shifted bit would show.
  e.SoundLevels = 1023u << 20 | 512u << 10 | 7u;
  e.Dirt = 0.4f;
  e.HeadSway[0] = 0.5f, e.HeadSway[1] = -0.2f, e.HeadSway[2] = 1.0f;
  e.Signal = 0xF7C1;
  e.Damage.Count = 3;
  for (int i = 0; i < 3; ++i) {
    // The states are -1, 0 and 1, one part off and two on, which come back as -1, 1 and 1.
    e.Damage.States[i] = int8_t(i - 1);
    e.Damage.Offsets[i][0] = 0.2f * float(i), e.Damage.Offsets[i][1] = -0.4f, e.Damage.Offsets[i][2] = 0.9f;
  }
  return e;
}

void ExpectRotationNear(const float* a, const float* b) {
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(a[k], b[k], 2e-4f) << k;
}

// The first wheel is the original, the second the decoded one. The steps are passed in because the
// travel range and the angle's resolution depend on the record kind. 0.02 for the quaternion
// leaves room for byte components about 1/127 apart.
void ExpectWheelNear(const ReplayWheel& a, const ReplayWheel& b, float travelStep, float angleStep) {
  EXPECT_NEAR(a.Travel, b.Travel, travelStep);
  EXPECT_NEAR(a.SpinAngle, b.SpinAngle, angleStep);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(a.Quat[k], b.Quat[k], 0.02f) << k;
  EXPECT_EQ(a.Contact, b.Contact);
}

// The originals come first, the decoded parts second. States are compared by sign, since that is
// what the format keeps. A wrong count leaves this helper, but the calling test runs on.
void ExpectPartsNear(const ReplayDamageParts& a, const ReplayDamageParts& b, int32_t n) {
  ASSERT_EQ(b.Count, n);
  for (int32_t i = 0; i < n; ++i) {
    EXPECT_EQ(a.States[i] >= 0 ? 1 : -1, b.States[i]) << i;
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a.Offsets[i][k], b.Offsets[i][k], 1.0f / 15.0f);
  }
}

TEST(ReplayRecords, CarRecordIsNinetyTwoBytesPlusItsPartsRoundedToEven) {
  const ReplayCarEntry e = SampleCar();
  struct Case {
    int32_t parts, bytes;
  };
  // Each part takes two bytes and an odd count gets one more word, which keeps the record a
  // multiple of four: 5 parts give 92 + 10 + 2 = 104. The size follows the count passed to the
  // encoder, not the 3 in the sample's own damage list.
  for (const Case& c : {Case{0, 92}, Case{3, 100}, Case{4, 100}, Case{5, 104}}) {
    std::vector<uint8_t> buf = Bytes(200);
    ReplayWriter w{buf.data(), 200};
    EncodeReplayCar(w, e, {0.0f, 10.0f}, c.parts);
    EXPECT_EQ(w.Size, c.bytes) << c.parts << " parts";
    if (c.parts == 3) {
      // Three parts fill bytes 92 to 97, so the filler word is at 98.
      EXPECT_EQ(buf[98] | buf[99] << 8, 0) << "the word after an odd count is 0";
    }
  }
}

TEST(ReplayRecords, CarRoundTripsWithinThePrecisionOfTheFormat) {
  const ReplayCarEntry e = SampleCar();
  const ReplayTravel travel{0.0f, 10.0f};
  std::vector<uint8_t> buf = Bytes(100);
  ReplayWriter w{buf.data(), 100};
  EncodeReplayCar(w, e, travel, 3);
  ASSERT_FALSE(w.Overflow);
  ReplayCarEntry d{};
  ReplayReader r{buf.data(), w.Size};
  // The decoder has to be given the same travel range and part count as the encoder; with another
  // range the travel bytes would scale to other lengths.
  ASSERT_TRUE(DecodeReplayCar(r, &d, travel, 3));
  // The reader must end exactly where the writer did, or the next record in a frame would be read
  // from the wrong place.
  EXPECT_EQ(r.Pos, w.Size);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(d.Pos[k], e.Pos[k]);
  ExpectRotationNear(d.Rot, e.Rot);
  EXPECT_EQ(d.Flags, e.Flags);
  EXPECT_EQ(d.TrackPoint, e.TrackPoint);
  EXPECT_EQ(d.SoundLevels, e.SoundLevels);
  EXPECT_NEAR(d.Steering, e.Steering, 1.0f / 16384.0f);
  EXPECT_EQ(d.Rpm, 5432.0f);
  EXPECT_EQ(d.Signal, e.Signal);
  EXPECT_NEAR(d.EngineLoad, e.EngineLoad, 1.0f / 255.0f);
  EXPECT_NEAR(d.Throttle, e.Throttle, 1.0f / 255.0f);
  EXPECT_NEAR(d.Dirt, e.Dirt, 1.0f / 255.0f);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(d.HeadSway[k], e.HeadSway[k], 1.0f / 15.0f);
  for (int i = 0; i < kReplayCarWheels; ++i) {
    ExpectWheelNear(e.Wheels[i], d.Wheels[i], 10.0f / 255.0f, kTwoPi / 1024.0f);
    EXPECT_EQ(d.Wheels[i].SpinValue, e.Wheels[i].SpinValue) << i;
  }
  ExpectPartsNear(e.Damage, d.Damage, 3);
}

TEST(ReplayRecords, TrafficRoundTripsAndAnUnknownTypeReadsAsNone) {
  ReplayCarEntry e = SampleCar();
  e.Blink = 0.75f;
  e.Damage.Count = 2;
  const ReplayTravel travel{-1.0f, 5.0f};
  std::vector<uint8_t> buf = Bytes(88);
  ReplayWriter w{buf.data(), 88};
  EncodeReplayTraffic(w, e, 7, travel, 2);
  EXPECT_EQ(w.Size, 84 + 4);
  EXPECT_EQ(buf[0], 7);
  EXPECT_EQ(buf[1] | buf[2] | buf[3], 0);
  // The type written is 7. With 8 known types it is valid; with 7 the highest is 6, so it reads as
  // -1 while the rest of the record still decodes.
  for (const int32_t types : {8, 7}) {
    ReplayCarEntry d{};
    int32_t type = 99;
    ReplayReader r{buf.data(), w.Size};
    ASSERT_TRUE(DecodeReplayTraffic(r, &d, &type, types, travel, 2));
    EXPECT_EQ(type, types > 7 ? 7 : -1);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(d.Pos[k], e.Pos[k]);
    ExpectRotationNear(d.Rot, e.Rot);
    EXPECT_EQ(d.Flags, e.Flags);
    EXPECT_EQ(d.Signal, e.Signal);
    EXPECT_NEAR(d.Blink, 0.75f, 1.0f / 255.0f);
    for (int i = 0; i < kReplayCarWheels; ++i)
      ExpectWheelNear(e.Wheels[i], d.Wheels[i], 6.0f / 255.0f, kTwoPi / 255.0f);
    ExpectPartsNear(e.Damage, d.Damage, 2);
  }
}

TEST(ReplayRecords, TrailerOfTwoWheelsWritesFourteenWheelBytesAndFortyTwoZeros) {
  ReplayTrailerEntry e{};
  e.Pos[0] = 10.0f, e.Pos[1] = 20.0f, e.Pos[2] = 30.0f;
  e.Rot[0] = e.Rot[4] = e.Rot[8] = 1.0f;
  // Every wheel is filled, also those beyond the two in use, so the zeros found later come from
  // the wheel count passed in and not from empty input.
  for (int i = 0; i < kReplayTrailerWheels; ++i) {
    e.Wheels[i].Travel = 0.3f;
    e.Wheels[i].SpinAngle = 2.0f;
    e.Wheels[i].Quat[3] = 1.0f;
    e.Wheels[i].Contact = 1;
  }
  e.Supports[0] = 0.5f, e.Supports[3] = 1.0f;
  e.Dirt = 1.0f;
  const ReplayTravel travel[kReplayTrailerWheels] = {{0.0f, 0.6f}, {0.0f, 0.6f}};
  std::vector<uint8_t> buf = Bytes(88);
  ReplayWriter w{buf.data(), 88};
  EncodeReplayTrailer(w, e, 2, travel, 0);
  ASSERT_EQ(w.Size, 88);
  // Wheel 0 at 24: travel 127, angle 81, quaternion (127, 127, 127, 254), contact 1.
  const uint8_t wheel[7] = {127, 81, 127, 127, 127, 254, 1};
  EXPECT_EQ(std::memcmp(&buf[24], wheel, 7), 0);
  EXPECT_EQ(std::memcmp(&buf[31], wheel, 7), 0);
  // Two wheels of seven bytes end at 38. The 42 bytes up to the tail at 80 are the six unused
  // slots, which keep the record's size the same for any number of wheels.
  for (int i = 38; i < 80; ++i) EXPECT_EQ(buf[size_t(i)], 0) << "byte " << i;
  // The four supports (0.5 gives 127, 1 gives 255), then the dirt, then three bytes of padding.
  const uint8_t tail[8] = {127, 0, 0, 255, 255, 0, 0, 0};
  EXPECT_EQ(std::memcmp(&buf[80], tail, 8), 0);

  ReplayTrailerEntry d{};
  ReplayReader r{buf.data(), 88};
  ASSERT_TRUE(DecodeReplayTrailer(r, &d, 2, travel, 0));
  for (int i = 0; i < 2; ++i) ExpectWheelNear(e.Wheels[i], d.Wheels[i], 0.6f / 255.0f, kTwoPi / 255.0f);
  // Taken as quaternion bytes, the zeros of an unused slot would mean -1 in each component, so the
  // decoder has to go by the wheel count and supply the identity itself.
  for (int i = 2; i < kReplayTrailerWheels; ++i) {
    EXPECT_EQ(d.Wheels[i].Travel, 0.0f);
    EXPECT_EQ(d.Wheels[i].Quat[3], 1.0f) << "an unused slot reads as the identity";
    EXPECT_EQ(d.Wheels[i].Contact, 0);
  }
  EXPECT_NEAR(d.Supports[0], 0.5f, 1.0f / 255.0f);
  EXPECT_EQ(d.Supports[3], 1.0f);
}

TEST(ReplayRecords, HeaderWagonAndHelicopterRoundTrip) {
  ReplaySnapshot s{};
  s.Cockpit = 1;
  s.Fov = 1.25f;
  s.CamPos[0] = -5.5f, s.CamPos[1] = 100.0f, s.CamPos[2] = 7.0f;
  const float c = std::cos(1.0f), sn = std::sin(1.0f);
  const float rot[9] = {c, -sn, 0, sn, c, 0, 0, 0, 1};
  std::memcpy(s.CamRot, rot, sizeof rot);
  std::vector<uint8_t> buf = Bytes(48);
  ReplayWriter w{buf.data(), 48};
  EncodeReplayHeader(w, 44999, s);
  EXPECT_EQ(w.Size, 28);
  // The records follow each other in one buffer: header to 28, wagon to 36, helicopter to 48. The
  // reads below must keep this order, since the reader simply moves on. The last two bytes are the
  // helicopter's padding.
  EncodeReplayWagon(w, ReplayWagonEntry{{12.5f, 13.25f}});
  EncodeReplayHeli(w, ReplayHeliEntry{99.0f, {0.5f, -3.25f, 100.0f}});
  EXPECT_EQ(w.Size, 28 + 8 + 12);
  EXPECT_EQ(buf[46] | buf[47], 0);

  ReplaySnapshot d{};
  ReplayReader r{buf.data(), w.Size};
  ASSERT_TRUE(DecodeReplayHeader(r, &d));
  EXPECT_EQ(d.FrameNumber, 44999);
  EXPECT_EQ(d.Cockpit, 1);
  EXPECT_NEAR(d.Fov, 1.25f, 1.0f / 4096.0f);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(d.CamPos[k], s.CamPos[k]);
  ExpectRotationNear(d.CamRot, s.CamRot);
  ReplayWagonEntry wagon{};
  ReplayHeliEntry heli{};
  ASSERT_TRUE(DecodeReplayWagon(r, &wagon));
  ASSERT_TRUE(DecodeReplayHeli(r, &heli));
  EXPECT_EQ(wagon.Path[0], 12.5f);
  EXPECT_EQ(wagon.Path[1], 13.25f);
  EXPECT_EQ(heli.Path, 99.0f);
  EXPECT_EQ(heli.Motion[0], 0.5f);
  EXPECT_EQ(heli.Motion[1], -3.25f);
  EXPECT_EQ(heli.Motion[2], 100.0f);
}

TEST(ReplayRecords, DecodesStopAtTheEndOfTheirBytes) {
  const ReplayCarEntry e = SampleCar();
  std::vector<uint8_t> buf = Bytes(100);
  ReplayWriter w{buf.data(), 100};
  EncodeReplayCar(w, e, {0.0f, 1.0f}, 3);
  // 91 is one byte short of the fixed part, and 99 one byte short of the whole record with its
  // three parts.
  for (const int32_t size : {0, 40, 91, 99}) {
    ReplayCarEntry d{};
    ReplayReader r{buf.data(), size};
    EXPECT_FALSE(DecodeReplayCar(r, &d, {0.0f, 1.0f}, 3)) << size;
    EXPECT_LE(r.Pos, size);
  }
  // And a writer never passes its end: a record that does not fit is not
  // begun.
  std::vector<uint8_t> small = Bytes(150);
  // The limit of 140 is below the buffer's 150. After one record of 100 bytes 40 are left, so the
  // second is refused whole: Size stays 100 and byte 100 keeps its fill.
  ReplayWriter tight{small.data(), 140};
  EncodeReplayCar(tight, e, {0.0f, 1.0f}, 3);
  EXPECT_FALSE(tight.Overflow);
  EncodeReplayCar(tight, e, {0.0f, 1.0f}, 3);
  EXPECT_TRUE(tight.Overflow);
  EXPECT_EQ(tight.Size, 100);
  EXPECT_EQ(small[100], 0xCD);
}

// ---- Sizes -----------------------------------------------------------------------------

TEST(ReplaySizes, SlotSizeOfTheWorkedExample) {
  // 2 cars with damage lists of 3 and 0 parts, 10 traffic cars without.
  ReplayLayoutRecord L{};
  L.Cars = 2;
  L.Traffic = 10;
  L.CarParts[0].Count = 3;
  // Header 28, two cars of 92, ten traffic cars of 84, and 8 for three parts rounded up to four
  // words: 1060 in all.
  EXPECT_EQ(ComputeReplayFrameSize(L), 28 + 184 + 840 + 8);
  L.Trailers = 3;
  L.TrailerParts[1].Count = 1;
  L.Wagons = 2;
  L.Helis = 1;
  // Three trailers of 88, one part rounded up to two words (4 bytes), two wagons of 8 and one
  // helicopter of 12 bring it to 1356.
  EXPECT_EQ(ComputeReplayFrameSize(L), 1060 + 3 * 88 + 4 + 16 + 12);
}

TEST(ReplaySizes, RingHoldsTheConfiguredSeconds) {
  const std::string file = UserDataFolderPath() + "/ReplayTest.ini";
  struct Case {
    const char* rewind;
    const char* rewMax;
    int32_t frames;
  };
  // At 25 frames a second, 500 frames are 20 s. RewMax sets the length when it is positive (60
  // gives 1500). Otherwise it is 20 s, or Rewind if that is longer (40 gives 1000). 45000 frames
  // is the ceiling.
  for (const Case& c : {Case{"5", nullptr, 500}, Case{"30", "60", 1500}, Case{nullptr, nullptr, 500},
                        Case{"40", nullptr, 1000}, Case{"10", "0", 500}, Case{"10", "-7", 500},
                        Case{"10", "100000", 45000}}) {
    // Start without a file, so that a key left by the case before cannot stand in for one this
    // case means to be absent.
    std::remove(file.c_str());
    if (c.rewind) platform::WritePrivateProfileString("Replay", "Rewind", c.rewind, file.c_str());
    if (c.rewMax) platform::WritePrivateProfileString("Replay", "RewMax", c.rewMax, file.c_str());
    EXPECT_EQ(ReadReplayRingFrames(file.c_str()), c.frames)
        << (c.rewind ? c.rewind : "-") << " " << (c.rewMax ? c.rewMax : "-");
  }
  std::remove(file.c_str());
}

// ---- Blending helpers --------------------------------------------------------------------

TEST(ReplayBlend, SlerpGivesQAtZeroAndPAtOne) {
  // p is a turn of 1 rad about y and q is no turn. The weight belongs to the first argument, the
  // reverse of the usual order, so halfway is 0.5 rad and its y component is sin 0.25.
  const float p[4] = {0, std::sin(0.5f), 0, std::cos(0.5f)}, q[4] = {0, 0, 0, 1};
  float out[4];
  SlerpQuat(p, q, 0.0f, out);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[k], q[k], 1e-6f);
  SlerpQuat(p, q, 1.0f, out);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[k], p[k], 1e-6f);
  SlerpQuat(p, q, 0.5f, out);
  EXPECT_NEAR(out[1], std::sin(0.25f), 1e-5f);
  // Nearly equal quaternions are not blended: the result is q.
  const float near[4] = {0, 1e-8f, 0, 1};
  // The dot product of the two is exactly 1 here. The usual slerp weights would divide by the sine
  // of a zero angle.
  SlerpQuat(near, q, 0.7f, out);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(out[k], q[k]);
}

TEST(ReplayBlend, TrailIsSampledBetweenItsSamples) {
  CarTrail trail{};
  float out[3];
  SampleCarTrail(trail, 1.0f, out);
  EXPECT_EQ(out[0] + out[1] + out[2], 0.0f) << "an empty trail";
  // Samples lie 0.2 s apart from 1.0 to 1.8 s, with x growing by 10 and z falling by 1. 1.5 s is
  // two and a half steps in, so x is 25. Times outside the trail take the nearest end sample.
  for (int i = 0; i < 5; ++i)
    trail.Samples[i] = TrailSample{float(i) * 10.0f, 1.0f, -float(i), 1.0f + 0.2f * float(i)};
  trail.Count = 5;
  struct Case {
    float t, x;
  };
  for (const Case& c : {Case{0.0f, 0.0f}, Case{1.0f, 0.0f}, Case{1.1f, 5.0f}, Case{1.5f, 25.0f},
                        Case{1.8f, 40.0f}, Case{9.0f, 40.0f}}) {
    SampleCarTrail(trail, c.t, out);
    EXPECT_NEAR(out[0], c.x, 1e-3f) << c.t;
    EXPECT_NEAR(out[2], -c.x / 10.0f, 1e-4f) << c.t;
  }
}

}  // namespace

namespace {

// ---- Blending snapshots ------------------------------------------------------------------

class ReplayBlendTest : public testing::Test {
 protected:
  // The layout is a global, so it is saved and then emptied: a test blends just the camera unless
  // it adds cars. The camera matrices start as the identity because an all-zero matrix is no
  // rotation to blend.
  void SetUp() override {
    saved_ = ReplayLayout;
    ReplayLayout = ReplayLayoutRecord{};
    older_ = std::make_unique<ReplaySnapshot>();
    newer_ = std::make_unique<ReplaySnapshot>();
    out_ = std::make_unique<ReplaySnapshot>();
    for (ReplaySnapshot* s : {older_.get(), newer_.get()}) s->CamRot[0] = s->CamRot[4] = s->CamRot[8] = 1.0f;
  }
  // The car count and the snapshot times are globals too and go back to 0, so the next test does
  // not see this one's values.
  void TearDown() override {
    ReplayLayout = saved_;
    CarCount = 0;
    ReplaySnapshots.OlderTime = ReplaySnapshots.NewerTime = 0.0f;
  }
  ReplayLayoutRecord saved_;
  std::unique_ptr<ReplaySnapshot> older_, newer_, out_;
};

// The cockpit flag cannot be blended, so it changes over at the halfway point, while the camera
// position moves evenly: 3 at 0.3 and 7 at 0.7.
TEST_F(ReplayBlendTest, SwitchesComeFromTheNearerSnapshot) {
  older_->Cockpit = 1;
  newer_->Cockpit = 0;
  older_->CamPos[0] = 0.0f, newer_->CamPos[0] = 10.0f;
  for (const float f : {0.3f, 0.7f}) {
    InterpolateReplaySnapshot(*older_, *newer_, out_.get(), f, false);
    EXPECT_EQ(out_->Cockpit, f < 0.5f ? 1 : 0) << f;
    EXPECT_FLOAT_EQ(out_->CamPos[0], 10.0f * f);
  }
}

TEST_F(ReplayBlendTest, ASpinningWheelCountsItsTurnsAndPlaysBackWithoutAJump) {
  // A car wheel turning at 10 rad/s across the 2 pi mark between two
  // snapshots 0.04 s apart.
  CarCount = 1;
  ReplayLayout.Cars = 1;
  // The wheel count belongs to the global car, so it is kept here and put back at the end of the
  // test.
  const int32_t wheels = CarArray[0].Models.WheelCount;
  CarArray[0].Models.WheelCount = 1;
  ReplaySnapshots.OlderTime = 1.0f, ReplaySnapshots.NewerTime = 1.04f;
  ReplayWheel& o = older_->Cars[0].Wheels[0];
  ReplayWheel& n = newer_->Cars[0].Wheels[0];
  for (ReplayWheel* w : {&o, &n}) w->Quat[3] = 1.0f;
  o.SpinAngle = 6.0f, o.SpinValue = 10.0f;
  // 10 rad/s for 0.04 s is 0.4 rad, so the wheel goes from 6 to 6.4, which wraps to about 0.117.
  n.SpinAngle = 6.0f + 0.4f - kTwoPi, n.SpinValue = 10.0f;
  // With the last argument false, SpinValue goes in as a speed and comes out as a count of turns.
  // Here that is 1, because 6.4 is past 2 pi.
  InterpolateReplaySnapshot(*older_, *newer_, out_.get(), 1.0f, false);
  const ReplayWheel& frame = out_->Cars[0].Wheels[0];
  EXPECT_NEAR(frame.SpinAngle, n.SpinAngle, 1e-4f);
  EXPECT_EQ(frame.SpinValue, 1.0f) << "it passed the mark once";
  // Played back from the frame before (6 rad, no turn), the angle runs on
  // through 2 pi instead of jumping back.
  ReplaySnapshot before{}, after{};
  before.Cars[0].Wheels[0] = o;
  before.Cars[0].Wheels[0].SpinValue = 0.0f;
  after.Cars[0].Wheels[0] = frame;
  // With true, SpinValue is read as turns at both ends. The later angle counts as 0.117 + 2 pi =
  // 6.4, and halfway from 6 is 6.2. Averaging the bare angles would give about 3.06, a wheel
  // spinning backwards.
  InterpolateReplaySnapshot(before, after, out_.get(), 0.5f, true);
  EXPECT_NEAR(out_->Cars[0].Wheels[0].SpinAngle, 6.2f, 1e-3f);
  CarArray[0].Models.WheelCount = wheels;
}

}  // namespace
