// The music playlist and stream on the manual sound device: "Playlist.txt",
// the default list's shuffle, the refill behind the play cursor with its end
// countdown, the volume, and the stream thread with its observer: the next
// track after the end, skipped tracks, giving up, and the hand-over between
// an ending stream and a Stop (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "audio/playlist.h"
#include "audio_fixture.h"
#include "frame/debug_log.h"
#include "frame/random.h"
#include "frame/winmain.h"
#include "platform/fs.h"
#include "platform/media.h"
#include "support/watchdog.h"
#include "writers/media_writer.h"

namespace {

using testsupport::MusicFormat;

class MusicTest : public audiotest::AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    device.SetCapture(false);
    OutputRate = 44100;
    ASSERT_TRUE(InitSound());
    ForgetUserDataFolder();
    ResetPlaylistToProgramStart();
    g_MusicStream.SetObserver(nullptr);
  }
  void TearDown() override {
    StopMusic();
    ResetPlaylistToProgramStart();
    ForgetUserDataFolder();
    AudioTest::TearDown();
  }

  // A WAV tone in the temp folder; its full path.
  std::string Track(const std::string& name, double seconds, int rate = 44100, int channels = 1) {
    dir.Write(name, testsupport::EncodeTone(MusicFormat::kWav, seconds, rate, channels, 441, 0.5));
    return (dir / name).string();
  }

  // Plays the device on until `done` holds, however long the stream's
  // thread takes to get there; a watchdog ends a wait for `what` that never
  // ends.
  template <class Done>
  void PlayUntil(const char* what, Done done) {
    testsupport::Watchdog watchdog(what);
    while (!done()) {
      device.Advance(1024);
      std::this_thread::yield();
    }
  }

  testsupport::TempDir home;
  testsupport::ScopedEnv dataHome{"EMBERCHASE_DATA_HOME", home.str().c_str()};
};

// ---- Playlist file and list -----------------------------------------------------------------

TEST_F(MusicTest, PlaylistFileLinesAreCutAtTabsAndLineEndsAndMissingTracksDropOut) {
  const std::string a = Track("a.wav", 0.1), b = Track("b b.wav", 0.1), c = Track("c.wav", 0.1);
  EXPECT_FALSE(LoadPlaylist());  // no file yet: the list stays as it is
  EXPECT_EQ(PlaylistSize(), 0u);
  std::filesystem::create_directories(std::filesystem::path(home.str()) / "x");
  const std::string file = PlaylistFilePath();
  std::filesystem::create_directories(platform::ResolvePath(file.substr(0, file.rfind('\\'))));
  const std::string longLine(600, 'x');
  std::ofstream(platform::ResolvePath(file), std::ios::binary) << a << "\r\n"
                                                               << (dir / "gone.wav").string() << "\r\n"
                                                               << b << "\tby someone\r\n"
                                                               << "\r\n"
                                                               << longLine << "\n"
                                                               << c;  // no line end at the end
  ASSERT_TRUE(LoadPlaylist());
  EXPECT_EQ(PlaylistPaths(), (std::vector<std::string>{a, b, c}));
  // The player's list is played as it stands: nothing is shuffled into it.
  EXPECT_EQ(NextPlaylistTrack(), a);
  EXPECT_EQ(NextPlaylistTrack(), b);
  EXPECT_EQ(NextPlaylistTrack(), c);
  EXPECT_EQ(NextPlaylistTrack(), a);  // past the end: the first again

  // Saved one path a line, CR LF, and read back the same.
  SetPlaylistPaths({c, a});
  ASSERT_TRUE(SavePlaylist());
  std::ifstream in(platform::ResolvePath(file), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, c + "\r\n" + a + "\r\n");
  SetPlaylistPaths({});
  ASSERT_TRUE(LoadPlaylist());
  EXPECT_EQ(PlaylistPaths(), (std::vector<std::string>{c, a}));
}

TEST_F(MusicTest, TheDefaultListHoldsTheTracksThatExistInASeededShuffle) {
  // Four of the twenty default tracks are there.
  const int present[] = {0, 4, 11, 19};
  std::vector<std::string> paths;
  for (int i : present) {
    dir.Write(std::string("Music/") + kDefaultTracks[i].file, "x");
    paths.push_back(platform::GetCurrentDirectory() + "\\Music\\" + kDefaultTracks[i].file);
  }
  // The same shuffle worked out here: 100 swaps of two entries picked by two
  // consecutive draws of the shared generator.
  const uint32_t seed = 0x1234567u;
  uint32_t state = seed;
  auto draw = [&] {
    state *= 52137u;
    return (state >> 8) & 0xFFFFFFu;
  };
  std::vector<std::string> expected = paths;
  for (int n = 0; n < 100; ++n) {
    const size_t i = draw() % expected.size(), j = draw() % expected.size();
    std::swap(expected[i], expected[j]);
  }
  g_RandomState = seed;
  // The first track request builds the list (the reshuffle flag is set at
  // program start).
  EXPECT_EQ(NextPlaylistTrack(), expected[0]);
  EXPECT_EQ(PlaylistPaths(), expected);
  EXPECT_EQ(PlaylistIndex(), 0);
  // No Music folder: an empty list, and an empty track name.
  ResetPlaylistToProgramStart();
  std::filesystem::remove_all(dir / "Music");
  EXPECT_EQ(NextPlaylistTrack(), "");
  EXPECT_EQ(PlaylistSize(), 0u);
}

// ---- The stream's steps ---------------------------------------------------------------------

TEST_F(MusicTest, VolumeGoesToTheBufferAsAnAttenuation) {
  MusicStream s;
  s.fileName = Track("v.wav", 0.2);
  ASSERT_TRUE(s.OpenDecoder());
  ASSERT_TRUE(s.CreateBuffer());
  struct Case {
    float volume;
    int32_t attenuation;
  };
  // x = volume x 0.66; trunc(1000 log10(x^2)), -10000 for silence.
  for (const Case& c : {Case{0.0f, -10000}, Case{1.0f, -360}, Case{0.2f, -1758}, Case{0.5f, -962}}) {
    MusicVolume = c.volume;
    s.ApplyVolume(false);
    int32_t volume = 1;
    s.buffer->GetVolume(&volume);
    EXPECT_EQ(volume, c.attenuation) << c.volume;
    EXPECT_EQ(s.currentAttenuation, c.attenuation);
  }
  s.ReleaseStream();
}

TEST_F(MusicTest, RefillsFollowThePlayCursorAndTheEndPlaysOut) {
  // 4 s of mono, decoded in chunks of 4096 frames: the ring's 131072 frames
  // hold less than the track.
  MusicStream s;
  s.fileName = Track("long.wav", 4.0);
  ASSERT_TRUE(s.OpenDecoder());
  ASSERT_TRUE(s.CreateBuffer());
  platform::media::AudioDecoder reference;
  ASSERT_TRUE(reference.Open(s.fileName));
  std::vector<int16_t> track;
  uint8_t chunk[8192];
  uint32_t n = 0;
  while (reference.Read(chunk, sizeof chunk, &n) == platform::media::ReadResult::kData)
    track.insert(track.end(), reinterpret_cast<int16_t*>(chunk), reinterpret_cast<int16_t*>(chunk) + n / 2);
  ASSERT_EQ(track.size(), 176400u);
  s.run = 1;

  // Priming: at most 65536 free frames, filled while more than 8192 are free.
  ASSERT_TRUE(s.Refill());
  EXPECT_EQ(s.writePosition, 57344);
  s.buffer->Play(0, 0, platform::sound::DSBPLAY_LOOPING);
  struct Step {
    uint32_t play;  // frames the device plays before the refill
    int32_t write;  // where the writing stands afterwards
  };
  // 1024 frames behind the cursor stay free; with 8192 or fewer free frames
  // the refill waits.
  const Step steps[] = {{4096, 114688}, {4096, 0}, {2048, 4096}, {1024, 4096}};
  uint32_t played = 0;
  for (const Step& st : steps) {
    device.Advance(st.play);
    played += st.play;
    ASSERT_TRUE(s.Refill());
    EXPECT_EQ(s.writePosition, st.write) << played;
  }
  // The ring holds the track in order: frame f of the track at f mod 131072.
  void *p1, *p2;
  uint32_t n1, n2;
  ASSERT_EQ(s.buffer->Lock(0, 0, &p1, &n1, &p2, &n2, platform::sound::DSBLOCK_ENTIREBUFFER), 0);
  const auto* ring = static_cast<const int16_t*>(p1);
  for (uint32_t f : {70000u, 100000u, 131071u}) EXPECT_EQ(ring[f], track[f]) << f;
  for (uint32_t f : {0u, 4095u}) EXPECT_EQ(ring[f], track[131072 + f]) << f;  // the second lap
  s.buffer->Unlock(p1, n1, p2, n2);

  // The file ends in the next fill: the countdown is what is still to play,
  // the rest of the free frames silence.
  device.Advance(65536);
  played += 65536;
  ASSERT_TRUE(s.Refill());
  ASSERT_EQ(s.endCountdown, int32_t(track.size() - played));
  EXPECT_EQ(s.writePosition, 69632);
  EXPECT_EQ(s.run.load(), 1);
  device.Advance(98304);
  ASSERT_TRUE(s.Refill());
  EXPECT_EQ(s.endCountdown, 1296);
  device.Advance(1024);
  ASSERT_TRUE(s.Refill());
  EXPECT_EQ(s.run.load(), 1);
  device.Advance(1024);
  ASSERT_TRUE(s.Refill());
  EXPECT_EQ(s.run.load(), 0);  // all played: the thread may end
  s.ReleaseStream();
}

// ---- The stream thread and its observer -------------------------------------------------------

TEST_F(MusicTest, ADeletedMiddleTrackIsSkippedAtOnce) {
  const std::string a = Track("a.wav", 0.2), b = Track("b.wav", 0.2), c = Track("c.wav", 0.2);
  SetPlaylistPaths({a, b, c});
  std::filesystem::remove(dir / "b.wav");
  StartMusic();
  ASSERT_TRUE(g_MusicStream.Running());
  EXPECT_EQ(PlaylistIndex(), 0);
  EXPECT_EQ(g_MusicStream.Observer(), &g_MyMusicStreamObserver);
  // a plays out; the observer tries b, which is gone, and plays c.
  PlayUntil("the third track after a gone one",
            [] { return PlaylistIndex() == 2 && g_MusicStream.Running(); });
  StopMusic();
  EXPECT_FALSE(g_MusicStream.Running());
  EXPECT_EQ(g_MusicStream.Observer(), nullptr);
  EXPECT_EQ(PlaylistIndex(), 2);  // stopping starts nothing
}

// The log names a track once, when it starts: three tracks played one
// after the other give three lines (the stream thread writes them).
TEST_F(MusicTest, EachTrackIsLoggedOnceWhenItStarts) {
  std::mutex mutex;
  std::vector<std::string> playing;
  DebugLogSetCapture([&](std::string_view line) {
    std::lock_guard<std::mutex> lock(mutex);
    if (line.find("Music: playing") != std::string_view::npos) playing.emplace_back(line);
  });
  const std::string a = Track("a.wav", 0.3), b = Track("b.wav", 0.3), c = Track("c.wav", 0.3);
  SetPlaylistPaths({a, b, c});
  StartMusic();
  PlayUntil("the third of three tracks", [] { return PlaylistIndex() == 2 && g_MusicStream.Running(); });
  StopMusic();
  DebugLogSetCapture(nullptr);
  ASSERT_EQ(playing.size(), 3u);
  EXPECT_NE(playing[0].find("a.wav"), std::string::npos);
  EXPECT_NE(playing[1].find("b.wav"), std::string::npos);
  EXPECT_NE(playing[2].find("c.wav"), std::string::npos);
}

// The lines name the path a track and the playlist file have on the disk,
// so that it can be pasted into a shell: '/' between all the parts and the
// folders as the disk spells them. Before, the game folder was followed by
// "\\Music\\..." and the data folder by "\\SavedGame\\Playlist.txt".
// The playlist file keeps the paths as the game wrote them.
TEST_F(MusicTest, TheLinesNameThePathsTheFilesHave) {
  namespace fs = std::filesystem;
  const std::string name = kDefaultTracks[0].file;
  Track("music/" + name, 0.2);  // the folder as another program spelled it
  std::string log;
  std::mutex mutex;
  DebugLogSetCapture([&](std::string_view line) {
    std::lock_guard<std::mutex> lock(mutex);
    log.append(line);
  });
  StartMusic();  // the default list: the tracks in the game folder's "Music"
  PlayUntil("the default list's first track", [] { return g_MusicStream.Running(); });
  StopMusic();
  const std::string track = (dir / "music" / name).string();
  fs::create_directories(fs::path(home.str()) / "Quellwerk" / "EmberChase" / "savedgame");
  ASSERT_TRUE(SavePlaylist());
  ASSERT_TRUE(LoadPlaylist());
  // A track that is gone.
  SetPlaylistPaths({platform::GetCurrentDirectory() + "\\Music\\gone.wma"});
  SetPlaylistIndex(-1);
  EXPECT_FALSE(g_MusicStream.Start(NextPlaylistTrack().c_str()));
  DebugLogSetCapture(nullptr);

  const std::string playlist =
      (fs::path(home.str()) / "Quellwerk" / "EmberChase" / "savedgame" / "Playlist.txt").string();
  for (const std::string& line :
       {"Music: playing \"" + track + "\" (44100 Hz, 1 channels)\n",
        "Playlist: 1 tracks from \"" + playlist + "\"\n",
        "Music: \"" + (dir / "music" / "gone.wma").string() + "\" is not a file that can be read\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_TRUE(fs::is_regular_file(track));
  EXPECT_TRUE(fs::is_regular_file(playlist));
  EXPECT_EQ(log.find('\\'), std::string::npos) << log;
  // The file keeps the game's own spelling.
  std::ifstream in(playlist, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
            platform::GetCurrentDirectory() + "\\Music\\" + name + "\r\n");
}

TEST_F(MusicTest, AfterTwentyTracksThatCannotPlayTheMusicStaysOff) {
  std::vector<std::string> missing;
  for (int i = 0; i < 25; ++i) missing.push_back((dir / ("m" + std::to_string(i) + ".wav")).string());
  SetPlaylistPaths(missing);
  StartMusic();
  EXPECT_FALSE(g_MusicStream.Running());
  EXPECT_EQ(PlaylistIndex(), 19);  // twenty tries
  EXPECT_EQ(g_MusicStream.Observer(), nullptr);
  // An empty list gives up the same way.
  SetPlaylistPaths({});
  SetPlaylistIndex(-1);
  StartMusic();
  EXPECT_EQ(g_MusicStream.Observer(), nullptr);
  // Sound or music switched off: nothing starts, the observer is not set.
  SetPlaylistPaths({Track("ok.wav", 0.2)});
  MusicEnable = false;
  StartMusic();
  EXPECT_EQ(g_MusicStream.Observer(), nullptr);
  MusicEnable = true;
}

TEST_F(MusicTest, DamagedAndForeignFilesStopTheirTrackOnly) {
  dir.Write("noise.mp3", std::string(20000, '\x33'));
  const std::string good = testsupport::EncodeTone(MusicFormat::kOgg, 2.0);
  dir.Write("cut.ogg", good.substr(0, good.size() / 3));
  const std::string last = Track("last.wav", 0.2);
  SetPlaylistPaths({(dir / "noise.mp3").string(), (dir / "cut.ogg").string(), last});
  StartMusic();
  PlayUntil("the track after the damaged ones",
            [] { return PlaylistIndex() == 2 && g_MusicStream.Running(); });
}

// A track named in the game folder that is a link out of it, or lies in a
// folder that is one, does not play, and the line names the link; the
// player's own tracks outside the game folder play as they are.
TEST_F(MusicTest, TracksLinkedFromOutsideTheGameFolderDoNotPlay) {
  namespace fs = std::filesystem;
  testsupport::TempDir outside;
  outside.Write("Own/own.wav", testsupport::EncodeTone(MusicFormat::kWav, 0.2, 44100, 1, 441, 0.5));
  fs::create_directory_symlink(outside.path() / "Own", dir.path() / "Music");
  fs::create_symlink(outside.path() / "Own" / "own.wav", dir.path() / "linked.wav");
  const std::string here = platform::GetCurrentDirectory();
  const struct {
    std::string track;
    std::string link;  // the link named in the line; empty: plays
  } cases[] = {
      {here + "\\Music\\own.wav", here + "/Music"},
      {here + "\\linked.wav", here + "/linked.wav"},
      {(outside.path() / "Own" / "own.wav").string(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.track);
    std::string log;
    DebugLogSetCapture([&log](std::string_view line) { log.append(line); });
    EXPECT_EQ(g_MusicStream.Start(c.track.c_str()), c.link.empty());
    g_MusicStream.Stop();
    DebugLogSetCapture(nullptr);
    if (!c.link.empty()) {
      EXPECT_NE(log.find(c.track + " leads outside the game folder through the link \"" + c.link + "\""),
                std::string::npos)
          << log;
    }
  }
}

// Tracks end on their own while the main thread stops the music at any
// moment: one stream at a time, and the observer hears of every stream that
// ended exactly once. A watchdog ends a round that waits for tracks that
// never end.
TEST_F(MusicTest, StopAndAnEndingStreamHandOverOnce) {
  const std::string track = Track("short.wav", 0.05, 8000);
  const std::thread::id mainThread = std::this_thread::get_id();
  // Starts the next track when a stream ends on its own (on the stream's
  // thread); the end a Stop reports (on the main thread) starts nothing.
  struct Counting : MusicStreamObserver {
    void OnStreamEnd(MusicStream* stream) override {
      ++ends;
      if (std::this_thread::get_id() != main && stream->Start(path.c_str())) ++starts;
    }
    std::thread::id main;
    std::string path;
    std::atomic<int> ends{0}, starts{0};
  };
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    testsupport::Watchdog watchdog("tracks that end on their own, round " + std::to_string(round));
    Counting counting;
    counting.main = mainThread;
    counting.path = track;
    std::atomic<bool> playing{true};
    std::thread player([&] {
      while (playing.load()) {
        device.Advance(1024);
        std::this_thread::yield();
      }
    });
    g_MusicStream.SetObserver(&counting);
    ASSERT_TRUE(g_MusicStream.Start(track.c_str()));
    ++counting.starts;
    // Let a few tracks end on their own, stopping at a different moment
    // each round.
    const int wanted = 1 + round % 4;
    while (counting.starts.load() < wanted) std::this_thread::yield();
    for (int spin = 0; spin < round * 300; ++spin) std::this_thread::yield();
    g_MusicStream.Stop();
    g_MusicStream.SetObserver(nullptr);
    playing = false;
    player.join();
    EXPECT_FALSE(g_MusicStream.Running());
    EXPECT_GE(counting.starts.load(), wanted);
    // Every stream that started ended once: on its own or by the Stop.
    EXPECT_EQ(counting.ends.load(), counting.starts.load());
  }
}

}  // namespace
