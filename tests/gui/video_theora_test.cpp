// The GUI's Ogg Theora video on the null device and the manual sound device,
// with clips encoded here: what the manager makes of "ogv" requests, the
// black planes before the first picture, the picture copied from its offset,
// the quarter-second sound ring as the clock, the playing list, the end of
// the file and the volume.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "audio/volumes.h"
#include "frame/debug_log.h"
#include "frame/settings.h"
#include "gui/gui_context.h"
#include "gui/resource.h"
#include "gui/video_theora.h"
#include "gui_fixture.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"
#include "writers/media_writer.h"

namespace {

using namespace QorGui;
namespace snd = platform::sound;

class TheoraVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSettingsToProgramStart();
    snd::UseManualSoundDevice(&device);
    device.SetCapture(false);
    OutputRate = 44100;
    ASSERT_TRUE(InitSound());
    manager = std::make_unique<RscManager_DX9>();
    manager->SetBaseFolder(dir.str().c_str());
    gui.context.SetResourceManager(manager.get());
  }
  void TearDown() override {
    // The list lets go of its videos before the manager goes.
    while (Rsc_Video* v = gui.context.firstPlayingVideo) {
      gui.context.firstPlayingVideo = v->nextPlaying;
      v->nextPlaying = nullptr;
      ReleaseResource(v);
    }
    gui.context.lastPlayingVideo = nullptr;
    gui.context.SetResourceManager(nullptr);
    manager.reset();
    ShutdownSound();
    snd::UseManualSoundDevice(nullptr);
  }

  // The clip written under `name`, then requested from the manager.
  Rsc_TheoraVideo_DX9* Load(const std::string& name, const testsupport::OgvClip& clip) {
    dir.Write(name, testsupport::BuildOgv(clip));
    return Request(name);
  }
  Rsc_TheoraVideo_DX9* Request(const std::string& name) {
    Resource* r = manager->GetResource(name.c_str(), nullptr);
    return r ? dynamic_cast<Rsc_TheoraVideo_DX9*>(r) : nullptr;
  }

  // One plane's texel (the null device keeps every texture's bytes).
  static int Texel(gfx::Texture* plane, int x, int y) {
    gfx::D3DLOCKED_RECT locked{};
    if (FAILED(plane->LockRect(0, &locked, nullptr, gfx::D3DLOCK_READONLY))) return -1;
    const int v = static_cast<const uint8_t*>(locked.pBits)[y * locked.Pitch + x];
    plane->UnlockRect(0);
    return v;
  }

  int PlayingCount() const {
    int n = 0;
    for (Rsc_Video* v = gui.context.firstPlayingVideo; v; v = v->nextPlaying) ++n;
    return n;
  }

  testsupport::TempDir dir;
  testsupport::ScopedManualClock clock{1000};
  snd::ManualSoundDevice device;
  gui_fixture::NullDeviceScope gfxDevice;
  gui_fixture::Gui gui;
  std::unique_ptr<RscManager_DX9> manager;
};

TEST_F(TheoraVideoTest, EachRequestOpensAVideoOfItsOwnWithItsParts) {
  testsupport::OgvClip clip;
  Rsc_TheoraVideo_DX9* a = Load("Clip.ogv", clip);
  Rsc_TheoraVideo_DX9* b = Request("Clip.OGV");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_NE(a->reader, b->reader);
  EXPECT_STREQ(a->GetTypeName(), "RscVideo");
  EXPECT_EQ(a->pictureWidth, 64);
  EXPECT_EQ(a->pictureHeight, 48);
  EXPECT_EQ(a->hasVideo, 1);
  EXPECT_EQ(a->hasAudio, 1);
  // The parts by kind; a kind it lacks leaves the pointer alone.
  void* out = nullptr;
  const void* expected[] = {static_cast<Rsc_Video*>(a), static_cast<Rsc_TheoraVideo*>(a),
                            static_cast<Rsc_Video_DX9*>(a), a};
  for (int kind = 0; kind < 4; ++kind) {
    ASSERT_TRUE(a->QueryVideo(kind, &out)) << kind;
    EXPECT_EQ(out, expected[kind]) << kind;
  }
  EXPECT_FALSE(a->QueryVideo(4, &out));
  EXPECT_EQ(out, expected[3]);
  // Only the Y plane is full size.
  gfx::D3DSURFACE_DESC desc;
  a->planes[2]->GetLevelDesc(0, &desc);
  EXPECT_EQ(desc.Width, 32u);
  EXPECT_EQ(desc.Height, 24u);
  EXPECT_EQ(desc.Format, gfx::D3DFMT_L8);
  ReleaseResource(a);
  ReleaseResource(b);
}

TEST_F(TheoraVideoTest, FilesTheVideoCannotShowGiveNoResource) {
  std::vector<std::string> log;
  DebugLogSetCapture([&](std::string_view line) { log.emplace_back(line); });
  testsupport::OgvClip soundOnly;
  soundOnly.picture = false;
  testsupport::OgvClip wide422, full444;
  wide422.pixelFormat = 2;
  full444.pixelFormat = 3;
  EXPECT_EQ(Load("Sound.ogv", soundOnly), nullptr);
  EXPECT_EQ(Load("C422.ogv", wide422), nullptr);
  EXPECT_EQ(Load("C444.ogv", full444), nullptr);
  dir.Write("Garbage.ogv", std::string(70000, 'O'));
  EXPECT_EQ(Request("Garbage.ogv"), nullptr);
  dir.Write("Headless.ogv", testsupport::BuildOgv({}).substr(0, 120));
  EXPECT_EQ(Request("Headless.ogv"), nullptr);
  EXPECT_EQ(Request("Missing.ogv"), nullptr);
  DebugLogSetCapture(nullptr);
  int refused = 0;
  for (const std::string& line : log) refused += line.find("4:2:0 only") != std::string::npos;
  EXPECT_EQ(refused, 2);
  // A picture without sound is a video all the same.
  testsupport::OgvClip silent;
  silent.sound = false;
  Rsc_TheoraVideo_DX9* v = Load("Silent.ogv", silent);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->hasAudio, 0);
  EXPECT_EQ(v->soundBuffer, nullptr);
  ReleaseResource(v);
}

TEST_F(TheoraVideoTest, ThePlanesAreBlackUntilTheFirstPictureIsDue) {
  testsupport::OgvClip clip;
  clip.sound = false;
  Rsc_TheoraVideo_DX9* v = Load("Clip.ogv", clip);
  ASSERT_NE(v, nullptr);
  // The first picture is decoded but due only at the end of its frame.
  EXPECT_EQ(v->framesDecoded, 1u);
  EXPECT_EQ(Texel(v->planes[0], 10, 10), 0);
  EXPECT_EQ(Texel(v->planes[1], 5, 5), 128);
  EXPECT_EQ(Texel(v->planes[2], 5, 5), 128);
  v->Play();
  clock.AdvanceMs(50);
  ReleaseFinishedVideos(&gui.context);
  EXPECT_NEAR(v->time, 0.05f, 1e-4);
  // Frame 0, quarter by quarter.
  EXPECT_NEAR(Texel(v->planes[0], 10, 10), testsupport::OgvLuma(0, 10, 10, 64, 48), 3);
  EXPECT_NEAR(Texel(v->planes[0], 50, 40), testsupport::OgvLuma(0, 50, 40, 64, 48), 3);
  EXPECT_NEAR(Texel(v->planes[1], 25, 5), testsupport::OgvU(50, 64), 3);
  EXPECT_NEAR(Texel(v->planes[2], 5, 20), testsupport::OgvV(40, 48), 3);
  ReleaseResource(v);
}

TEST_F(TheoraVideoTest, APictureWithAnOffsetIsCopiedFromIt) {
  // A 32 x 32 picture in a 64 x 64 frame, 16 in from the top left.
  testsupport::OgvClip clip;
  clip.sound = false;
  clip.width = clip.height = 32;
  clip.frameWidth = clip.frameHeight = 64;
  clip.picX = clip.picY = 16;
  Rsc_TheoraVideo_DX9* v = Load("Offset.ogv", clip);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->pictureWidth, 32);
  v->Play();
  clock.AdvanceMs(50);
  ReleaseFinishedVideos(&gui.context);
  struct Probe {
    int x, y;
  };
  for (Probe p : {Probe{4, 4}, Probe{27, 4}, Probe{4, 27}, Probe{27, 27}}) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    EXPECT_NEAR(Texel(v->planes[0], p.x, p.y), testsupport::OgvLuma(0, p.x, p.y, 32, 32), 3);
    EXPECT_NEAR(Texel(v->planes[1], p.x / 2, p.y / 2), testsupport::OgvU(p.x, 32), 3);
    EXPECT_NEAR(Texel(v->planes[2], p.x / 2, p.y / 2), testsupport::OgvV(p.y, 32), 3);
  }
  ReleaseResource(v);
}

TEST_F(TheoraVideoTest, TheQuarterSecondRingIsTheClock) {
  testsupport::OgvClip clip;
  clip.frames = 50;
  Rsc_TheoraVideo_DX9* v = Load("Clip.ogv", clip);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->byteRate, 176400u);
  EXPECT_EQ(v->ringSize, 44100u);
  ASSERT_NE(v->soundBuffer, nullptr);
  // The first decoding filled the ring as far as it goes.
  const uint32_t free = v->ringSize - (v->bytesWritten - v->PlayedBytes());
  EXPECT_GT(v->bytesWritten, v->ringSize * 3 / 4);
  VideoAudioLock lock;
  EXPECT_FALSE(v->LockAudio(&lock, free));  // exactly the free space: no
  EXPECT_FALSE(v->LockAudio(nullptr, 4));
  if (free > 4) {
    ASSERT_TRUE(v->LockAudio(&lock, free - 4));
    v->UnlockAudio(&lock);
  }
  // Playing, the time is the bytes played.
  v->Play();
  device.Advance(4410 * 2);
  ReleaseFinishedVideos(&gui.context);
  EXPECT_NEAR(v->time, float(v->PlayedBytes()) / 176400.0f, 1e-6);
  EXPECT_GT(v->time, 0.15f);
  // Less than two frames (0.08 s) ahead of the clock: the ring is topped up.
  EXPECT_GT(double(v->samplesWritten) / 44100.0 - v->time, 0.08);
  ReleaseResource(v);
}

TEST_F(TheoraVideoTest, PlayJoinsTheListOnceAndStopKeepsThePlace) {
  testsupport::OgvClip clip;
  clip.sound = false;
  clip.frames = 50;
  Rsc_TheoraVideo_DX9* v = Load("Clip.ogv", clip);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->refCount, 1);
  v->Play();
  v->Play();
  EXPECT_EQ(PlayingCount(), 1);
  EXPECT_EQ(v->refCount, 2);
  clock.AdvanceMs(300);
  ReleaseFinishedVideos(&gui.context);
  const float stopped = v->time;
  v->Stop();
  clock.AdvanceMs(500);  // time passes while it is stopped
  v->Play();
  EXPECT_EQ(PlayingCount(), 1);
  EXPECT_EQ(v->refCount, 2);
  clock.AdvanceMs(100);
  ReleaseFinishedVideos(&gui.context);
  EXPECT_NEAR(v->time, stopped + 0.1f, 1e-3);
  ReleaseResource(v);
}

TEST_F(TheoraVideoTest, AtTheEndOfTheFileTheVideoStopsAndLeavesTheListInTheSameFrame) {
  testsupport::OgvClip clip;
  clip.frames = 10;
  Rsc_TheoraVideo_DX9* v = Load("Short.ogv", clip);
  ASSERT_NE(v, nullptr);
  v->Play();
  int frames = 0;
  while (v->playing && frames < 200) {
    device.Advance(1024);
    ReleaseFinishedVideos(&gui.context);
    ++frames;
    if (!v->playing) {
      EXPECT_EQ(PlayingCount(), 0);
      EXPECT_EQ(gui.context.lastPlayingVideo, nullptr);
      EXPECT_EQ(v->refCount, 1);  // the list's reference is gone, ours stays
    } else {
      EXPECT_EQ(PlayingCount(), 1);
    }
  }
  EXPECT_EQ(v->playing, 0);
  EXPECT_LT(frames, 200);
  EXPECT_GT(v->time, 0.1f);
  ReleaseResource(v);
}

TEST_F(TheoraVideoTest, VolumeIsAnAttenuationOfTheRing) {
  Rsc_TheoraVideo_DX9* v = Load("Clip.ogv", {});
  ASSERT_NE(v, nullptr);
  struct Case {
    float set;
    int32_t attenuation;
    float stored;
  };
  for (const Case& c :
       {Case{0.5f, -603, 0.5f}, Case{0.0f, -10000, 0.0f}, Case{2.0f, 0, 1.0f}, Case{0.001f, -6000, 0.001f}}) {
    v->SetVolume(c.set);
    int32_t att = 1;
    v->soundBuffer->GetVolume(&att);
    EXPECT_EQ(att, c.attenuation) << c.set;
    EXPECT_FLOAT_EQ(v->volume, c.stored) << c.set;
  }
  ReleaseResource(v);
}

}  // namespace
