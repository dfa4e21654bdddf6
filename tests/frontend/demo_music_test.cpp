// The demo tree's music and videos through the game's own loading: the
// default playlist of its "Music" folder plays, the music manager finds the
// albums of "Music" and "MyMusic", the intro videos open, and the GUI's
// Theora clip loads and plays to its end.
#include <gtest/gtest.h>

#include "../render/models/demo_tree.h"
#include "audio/mixer.h"
#include "audio/playlist.h"
#include "frame/settings.h"
#include "frontend/dialogs/fe_music_manager.h"
#include "frontend/fe_interface.h"
#include "frontend_fixture.h"
#include "gui/gui_fixture.h"
#include "gui/video_theora.h"
#include "platform/media.h"
#include "platform/sound.h"
#include "support/fake_clock.h"

namespace {

TEST(DemoMusicTest, TheDemoTreesMusicPlaysAndItsVideosLoad) {
  if (model_fixture::DemoTree().empty()) GTEST_SKIP() << "the demo-data tool is not built";
  fe_fixture::TreeWithHome tree(model_fixture::DemoTree());
  tree.SetLanguage(kLanguageEnglish);
  testsupport::ScopedManualClock clock(1000);
  ResetSettingsToProgramStart();
  platform::sound::ManualSoundDevice output;
  output.SetCapture(false);
  platform::sound::UseManualSoundDevice(&output);
  OutputRate = 44100;
  ASSERT_TRUE(InitSound());
  ResetPlaylistToProgramStart();

  // The main loop's start: no "Playlist.txt" yet, so the default tracks.
  EXPECT_FALSE(LoadPlaylist());
  BuildDefaultPlaylist();
  EXPECT_EQ(PlaylistSize(), 3u);
  StartMusic();
  EXPECT_TRUE(g_MusicStream.Running());
  EXPECT_EQ(PlaylistIndex(), 0);
  StopMusic();

  // The intro, attract and goal videos open.
  for (const char* v : {"QTV", "Quellwerk", "EC_Intro", "EC_IntroIntl", "AttractMode", "SpielZiel"}) {
    platform::media::VideoDecoder video;
    EXPECT_TRUE(video.Open(std::string("Videos\\") + v + ".WMV")) << v;
    EXPECT_TRUE(video.HasAudio()) << v;
  }

  {
    gui_fixture::NullDeviceScope device;
    auto fe = std::make_unique<FE_Interface>();
    g_FEInterface = fe.get();
    // The music manager's albums: the soundtrack, the album folder of
    // "MyMusic", then "MyMusic" itself.
    FE_MusicManager* manager = FE_MusicManager::Create(fe->root);
    ASSERT_EQ(manager->albums.size(), 3u);
    EXPECT_EQ(manager->albums[0].name, std::string(fe->dataSet.GetText(1)) + " Soundtracks");
    std::vector<std::string> titles;
    for (const MusicTrack& t : manager->albums[0].tracks) titles.push_back(t.displayName);
    EXPECT_EQ(titles, (std::vector<std::string>{"Main Theme", "Twin Tank", "Clear The Way"}));
    EXPECT_EQ(manager->albums[1].name, "Road Songs");
    EXPECT_EQ(manager->albums[2].name, fe->dataSet.GetText(781));
    EXPECT_EQ(manager->playlistAlbum.tracks.size(), 3u);

    // The GUI's clip plays to its end in the playing list.
    QorGui::Resource* r = fe->resources->GetResource("Videos\\Clip.ogv", nullptr);
    ASSERT_NE(r, nullptr);
    auto* clip = dynamic_cast<QorGui::Rsc_TheoraVideo_DX9*>(r);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->hasAudio, 1);
    clip->Play();
    int frames = 0;
    while (clip->playing && frames < 500) {
      output.Advance(882);
      clock.AdvanceMs(20);
      fe->UpdateGui(0.02f);
      ++frames;
    }
    EXPECT_EQ(clip->playing, 0);
    EXPECT_GT(clip->framesDecoded, 20u);
    QorGui::ReleaseResource(r);
    StopMusic();
    g_FEInterface = nullptr;
  }
  ResetPlaylistToProgramStart();
  ShutdownSound();
  platform::sound::UseManualSoundDevice(nullptr);
}

}  // namespace
