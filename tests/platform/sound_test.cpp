// The sound output layer on the manual device: cursors, the two-region lock,
// looping and one-shot buffers, volume and frequency.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "platform/sound.h"

namespace {

using namespace platform::sound;

// Sets up the sound layer on a device that moves only when a test calls Advance. Cursor positions
// and mixed samples are therefore exact numbers and do not depend on timing.
class SoundLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The manual device has to be in place before DirectSoundCreate8 opens one. The period of 256
    // frames set next is what the write cursor's lead is measured against.
    UseManualSoundDevice(&device);
    device.SetPeriodFrames(256);
    ASSERT_EQ(DirectSoundCreate8(48000, 2, &ds), DS_OK);
  }
  void TearDown() override {
    // The pointer is null when creation failed or a test released the object itself.
    if (ds) ds->Release();
    // The device is a member of the fixture, so the layer must let go of it before the fixture is
    // destroyed.
    UseManualSoundDevice(nullptr);
  }
  // Takes the length in frames and turns it into bytes: 16-bit stereo has a block of 2 * 16 / 8 =
  // 4 bytes, so 100 frames make 400. The caller releases the buffer.
  SoundBuffer* Make(uint16_t channels, uint16_t bits, uint32_t rate, uint32_t frames, uint32_t flags) {
    WaveFormat f;
    f.channels = channels;
    f.bitsPerSample = bits;
    f.samplesPerSec = rate;
    f.blockAlign = uint16_t(channels * bits / 8);
    f.avgBytesPerSec = rate * f.blockAlign;
    BufferDesc d;
    d.flags = flags;
    d.bufferBytes = frames * f.blockAlign;
    d.format = &f;
    SoundBuffer* b = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(d, &b), DS_OK);
    return b;
  }
  void Fill16(SoundBuffer* b, int16_t value) {
    void* p1;
    void* p2;
    uint32_t n1, n2;
    // The flag asks for the whole ring, so the offset and size of 0 do not matter. Starting at the
    // front, the lock does not wrap, and the first region covers everything.
    ASSERT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    for (uint32_t i = 0; i < n1 / 2; ++i) static_cast<int16_t*>(p1)[i] = value;
    b->Unlock(p1, n1, p2, n2);
  }
  ManualSoundDevice device;
  DirectSound8* ds = nullptr;
};

TEST_F(SoundLayerTest, CapsReportAHardwareDriverAtTheOpenedRate) {
  DeviceCaps caps;
  ASSERT_EQ(ds->GetCaps(&caps), DS_OK);
  EXPECT_TRUE(caps.flags & DSCAPS_CERTIFIED);
  EXPECT_FALSE(caps.flags & DSCAPS_EMULDRIVER);
  EXPECT_EQ(caps.maxSecondarySampleRate, 48000u);
  EXPECT_EQ(ds->Channels(), 2u);
}

TEST_F(SoundLayerTest, LockHandsOutTheEndAndTheStartOfTheRing) {
  // 100 frames of 4 bytes make a ring of 400 bytes.
  SoundBuffer* b = Make(2, 16, 48000, 100, DSBCAPS_GETCURRENTPOSITION2);
  void* p1;
  void* p2;
  uint32_t n1, n2;
  ASSERT_EQ(b->Lock(360, 80, &p1, &n1, &p2, &n2, 0), DS_OK);
  // From byte 360 there are 40 bytes to the end, so the other 40 of the 80 come from the front.
  // The distance of 360 between the pointers shows that the second region starts at byte 0.
  EXPECT_EQ(n1, 40u);
  EXPECT_EQ(n2, 40u);
  EXPECT_EQ(static_cast<uint8_t*>(p1) - static_cast<uint8_t*>(p2), 360);
  b->Unlock(p1, n1, p2, n2);
  ASSERT_EQ(b->Lock(0, 40, &p1, &n1, &p2, &n2, 0), DS_OK);
  // A lock that does not wrap gives no second region, so callers must check the pointer before
  // writing.
  EXPECT_EQ(p2, nullptr);
  EXPECT_EQ(n2, 0u);
  b->Unlock(p1, n1, p2, n2);
  // An offset equal to the size is already outside, and a length above the size is refused instead
  // of being cut down.
  EXPECT_NE(b->Lock(400, 4, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_NE(b->Lock(0, 404, &p1, &n1, &p2, &n2, 0), DS_OK);
  b->Release();
}

TEST_F(SoundLayerTest, LoopingBufferCursorsAndOutput) {
  SoundBuffer* b = Make(2, 16, 48000, 1000, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY);
  Fill16(b, 1000);
  // Start values other than 0 show that the call really writes both cursors.
  uint32_t play = 1, write = 1;
  b->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 0u);
  EXPECT_EQ(write, 0u) << "a stopped buffer has no lead";
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  device.Advance(1500);
  b->GetCurrentPosition(&play, &write);
  // 1500 frames in a ring of 1000 wrap once and stop at frame 500, byte 2000. The write cursor is
  // 256 frames further, at frame 756. The output has two samples a frame, hence 3000.
  EXPECT_EQ(play, 500u * 4);
  EXPECT_EQ(write, 756u * 4) << "one device period ahead";
  ASSERT_EQ(device.Output().size(), 3000u);
  EXPECT_EQ(device.Output()[2999], 1000);
  uint32_t status = 0;
  b->GetStatus(&status);
  EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);

  // -6.02 dB halves it; -10000 silences it.
  device.ClearOutput();
  // Volume is in hundredths of a decibel: 10 to the power of -6.02 / 20 is about 0.5, so 1000
  // becomes 500.
  b->SetVolume(-602);
  device.Advance(1);
  EXPECT_NEAR(device.Output()[0], 500, 1);
  b->SetVolume(-10000);
  device.Advance(1);
  // The second single frame follows the first in the output, so its left sample is at index 2.
  EXPECT_EQ(device.Output()[2], 0);
  // 0 is full volume. Buffers can only be turned down, so a positive value is refused.
  EXPECT_NE(b->SetVolume(1), DS_OK);

  // Twice the frequency moves the cursor twice as fast.
  b->SetVolume(0);
  b->SetCurrentPosition(0);
  b->SetFrequency(96000);
  device.Advance(100);
  b->GetCurrentPosition(&play, nullptr);
  // At 96000 Hz on a 48000 Hz device, 100 output frames use up 200 buffer frames.
  EXPECT_EQ(play, 200u * 4);
  b->Stop();
  device.Advance(100);
  b->GetCurrentPosition(&play, nullptr);
  // Stopping holds the cursor where it was and does not rewind it.
  EXPECT_EQ(play, 200u * 4);
  b->Release();
}

TEST_F(SoundLayerTest, OneShotBuffersStopAtTheirEndAndMixTogether) {
  SoundBuffer* mono = Make(1, 16, 48000, 100, DSBCAPS_CTRLVOLUME);
  // At half the device rate, its 100 frames last for 200 output frames, so it is still playing
  // when the other buffer has ended after 100.
  SoundBuffer* eight = Make(1, 8, 24000, 100, DSBCAPS_CTRLVOLUME);
  Fill16(mono, 300);
  void* p1;
  void* p2;
  uint32_t n1, n2;
  ASSERT_EQ(eight->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
  std::memset(p1, 128 + 2, n1);  // 2 << 8 = 512
  eight->Unlock(p1, n1, p2, n2);
  mono->Play(0, 0, 0);
  eight->Play(0, 0, 0);
  device.Advance(150);
  const auto& out = device.Output();
  // Eight-bit samples are unsigned around 128, so 130 counts as 2 and is scaled to 512. The mix is
  // 300 + 512 = 812.
  EXPECT_EQ(out[0], 812);
  EXPECT_EQ(out[1], 812) << "mono goes to both channels";
  EXPECT_EQ(out[2 * 120], 512) << "the 48 kHz buffer has ended";
  uint32_t status = 1;
  mono->GetStatus(&status);
  EXPECT_EQ(status, 0u);
  // A one-shot buffer that ran out is back at its start, not left at its end. The status variable
  // is reused for the cursor.
  mono->GetCurrentPosition(&status, nullptr);
  EXPECT_EQ(status, 0u);
  mono->Release();
  eight->Release();
}

TEST_F(SoundLayerTest, RefusedFormatsAndDevices) {
  WaveFormat f;
  // Everything else in the format is valid, so the refusal can only come from the tag. Below, the
  // tag is made good and the channel count bad.
  f.formatTag = 2;
  f.channels = 1;
  f.bitsPerSample = 16;
  f.blockAlign = 2;
  f.samplesPerSec = 8000;
  BufferDesc d;
  d.bufferBytes = 20;
  d.format = &f;
  SoundBuffer* b = nullptr;
  EXPECT_EQ(ds->CreateSoundBuffer(d, &b), DSERR_BADFORMAT);
  EXPECT_EQ(b, nullptr);
  f.formatTag = WAVE_FORMAT_PCM;
  f.channels = 0;
  EXPECT_EQ(ds->CreateSoundBuffer(d, &b), DSERR_BADFORMAT);

  ds->Release();
  // Cleared so that TearDown does not release the object a second time, and so that the failed
  // creation can be seen to leave it null.
  ds = nullptr;
  device.SetFailOpen(true);
  EXPECT_EQ(DirectSoundCreate8(48000, 2, &ds), DSERR_NODRIVER);
  EXPECT_EQ(ds, nullptr);
}

// While the game holds a Lock the device leaves the bytes alone: the buffer
// sits out what is mixed meanwhile and its cursor holds; after the Unlock it
// plays on. An Unlock without a Lock is refused.
TEST_F(SoundLayerTest, ALockedBufferSitsOutTheMixUntilItsUnlock) {
  SoundBuffer* b = Make(2, 16, 48000, 1000, 0);
  Fill16(b, 700);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  void* p1;
  void* p2;
  uint32_t n1, n2;
  // Only 400 of the 4000 bytes are locked, yet the buffer as a whole is left out of the mix.
  ASSERT_EQ(b->Lock(0, 400, &p1, &n1, &p2, &n2, 0), DS_OK);
  device.Advance(300);
  uint32_t play = 1;
  b->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 0u);
  ASSERT_EQ(device.Output().size(), 600u);
  EXPECT_TRUE(std::all_of(device.Output().begin(), device.Output().end(), [](int16_t v) { return v == 0; }));
  EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DSERR_INVALIDPARAM);
  device.ClearOutput();
  device.Advance(300);
  b->GetCurrentPosition(&play, nullptr);
  // The cursor goes on from 0, where the lock held it, so the 300 frames mixed meanwhile are not
  // skipped.
  EXPECT_EQ(play, 300u * 4);
  EXPECT_EQ(device.Output().back(), 700);
  b->Release();
}

// A game thread streams into a playing ring while the device mixes it on
// another thread, as the videos and the music do: the device only ever
// hears whole values the game wrote (or the silence of a chunk sat out).
TEST_F(SoundLayerTest, StreamingIntoAPlayingRingBesideTheDeviceThread) {
  // A ring of 1024 bytes. The locks of 512 start at 0, 256, 512 and 768, and the last of these
  // wraps into two regions of 256 bytes.
  SoundBuffer* b = Make(1, 16, 48000, 512, 0);
  Fill16(b, 1000);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  std::atomic<bool> done{false};
  std::thread game([&] {
    for (int i = 0; i < 400; ++i) {
      void* p1;
      void* p2;
      uint32_t n1, n2;
      // Two distinct values alternate, so a sample torn or blended between them would fail the
      // final check.
      const int16_t value = i % 2 ? 1000 : 2000;
      if (b->Lock(uint32_t(i % 4) * 256, 512, &p1, &n1, &p2, &n2, 0) != DS_OK) continue;
      std::fill_n(static_cast<int16_t*>(p1), n1 / 2, value);
      if (p2) std::fill_n(static_cast<int16_t*>(p2), n2 / 2, value);
      b->Unlock(p1, n1, p2, n2);
    }
    done = true;
  });
  while (!done.load()) device.Advance(64);
  // The output is examined after the writer has ended, and the extra Advance mixes once more with
  // no lock held.
  game.join();
  device.Advance(64);
  for (int16_t v : device.Output()) ASSERT_TRUE(v == 0 || v == 1000 || v == 2000) << v;
  b->Release();
}

}  // namespace
