// The music manager driven through the GUI controller on a small tree of
// music folders, with the music really playing on the manual sound device:
// names as the lists show them, the albums in scan order, the rules of
// adding and removing tracks and what each does to the running music, and
// the playlist saved on the way back.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "audio/mixer.h"
#include "audio/playlist.h"
#include "frame/call_trace.h"
#include "frame/settings.h"
#include "frontend/dialogs/fe_music_manager.h"
#include "frontend_fixture.h"
#include "platform/sound.h"
#include "writers/media_writer.h"

namespace {

using namespace fe_fixture;
using QorGui::ButtonID;
using QorGui::kButtonBack;
using QorGui::kButtonConfirm;
using QorGui::kButtonDown;
using QorGui::kButtonLeft;
using QorGui::kButtonRight;

TEST(MusicNameTest, LongNamesAreCutAndUtf8ShowsInTheGuiEncoding) {
  struct Case {
    std::string in, out;
  };
  const std::string thirty(30, 'a');
  const Case shorten[] = {
      {thirty, thirty},
      {thirty + "b", std::string(29, 'a') + "\x85"},
      {"", ""},
  };
  for (const Case& c : shorten) EXPECT_EQ(ShortenMusicName(c.in), c.out) << c.in;
  const Case encode[] = {
      {"Caf\xC3\xA9 M\xC3\xBCller \xE2\x80\x93 Live.mp3", "Caf\xE9 M\xFCller \x96 Live.mp3"},
      {"\xE6\x97\xA5\xE6\x9C\xAC.ogg", "??.ogg"},
      {"\xE2\x82\xAC 5.wav", "\x80 5.wav"},
      {"\xE9t\xE9.ogg", "\xE9t\xE9.ogg"},  // not UTF-8: kept as it is
      {"plain.wma", "plain.wma"},
  };
  for (const Case& c : encode) EXPECT_EQ(MusicNameInGuiEncoding(c.in), c.out) << c.in;
  // The cut counts characters, not bytes: 31 accented letters.
  std::string accents;
  for (int i = 0; i < 31; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(ShortenMusicName(MusicNameInGuiEncoding(accents)), std::string(29, '\xE9') + "\x85");

  // The count text is never a format.
  EXPECT_EQ(FormatMusicCount("%d tracks", 3), "3 tracks");
  EXPECT_EQ(FormatMusicCount("100%% %i of %d", 7), "100% 7 of %d");
  EXPECT_EQ(FormatMusicCount("%s %n %x", 7), "%s %n %x");
  EXPECT_EQ(FormatMusicCount(nullptr, 7), "");
}

class MusicManagerTest : public FrontEndTest {
 protected:
  void SetUp() override {
    platform::sound::UseManualSoundDevice(&device);
    device.SetCapture(false);
    OutputRate = 44100;
    ASSERT_TRUE(InitSound());
    ResetPlaylistToProgramStart();
    const std::string tone = testsupport::EncodeTone(testsupport::MusicFormat::kWav, 0.3, 22050, 1);
    // Default tracks (any letter case), the player's albums A and B, a
    // track of MyMusic itself, an empty album and a file that is no music.
    for (const char* f : {"Music/hx3_01_maintheme.wma", "Music/HX3_05_THE_DOG.WMA", "MyMusic/A/a1.wav",
                          "MyMusic/A/a2.flac", "MyMusic/B/b1.mp3", "MyMusic/own.ogg"})
      game_.Write(f, tone);
    game_.Write("MyMusic/notes.txt", "no music");
    std::filesystem::create_directories(game_ / "MyMusic/Empty");
  }
  void TearDown() override {
    StopMusic();
    ResetPlaylistToProgramStart();
    Drop();
    ShutdownSound();
    platform::sound::UseManualSoundDevice(nullptr);
  }

  FE_MusicManager* Open() {
    Make();
    manager = FE_MusicManager::Create(fe_->root);
    Frames(1);
    return manager;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      fe_->frameReference = platform::TimeGetTime();
      clock_.AdvanceMs(20);
      fe_->Frame();
    }
  }
  void Press(ButtonID button) {
    fe_->controller->currentButtons[1] = QorGui::ButtonBit(button);
    fe_->controller->Update(0.01f);
    fe_->controller->currentButtons[1] = 0;
    fe_->controller->Update(0.01f);
  }
  int32_t FocusedId() const {
    const QorGui::Element* f = fe_->controller->focus[0];
    return f ? f->id : -1;
  }
  void Focus(int32_t id) {
    QorGui::Element* e = manager->FindById(id, manager->firstChild);
    ASSERT_NE(e, nullptr) << id;
    QorGui::SetFocus(e, fe_->controller, -1);
  }
  // A path as the scan makes it: the current folder, then the game path.
  std::string Path(const std::string& rel) const { return platform::GetCurrentDirectory() + "\\" + rel; }
  std::string RowText(int32_t id) const {
    auto* t = dynamic_cast<QorGui::Elem_Text*>(manager->FindById(id, manager->firstChild));
    return t && t->text ? t->text : "<none>";
  }

  platform::sound::ManualSoundDevice device;
  FE_MusicManager* manager = nullptr;
};

TEST_F(MusicManagerTest, AlbumsComeInScanOrderWithTheirTracks) {
  Open();
  std::vector<std::string> names;
  for (const MusicAlbum& a : manager->albums) names.push_back(a.name);
  // The subfolders' albums before their folder's own.
  EXPECT_EQ(names, (std::vector<std::string>{"en1 Soundtracks", "A", "B", "Empty", "en781"}));
  ASSERT_EQ(manager->albums[0].tracks.size(), 2u);
  EXPECT_EQ(manager->albums[0].tracks[0].displayName, "Main Theme");
  EXPECT_EQ(manager->albums[0].tracks[1].displayName, "The Dog");
  EXPECT_EQ(manager->albums[1].tracks.size(), 2u);
  EXPECT_TRUE(manager->albums[3].tracks.empty());
  ASSERT_EQ(manager->albums[4].tracks.size(), 1u);  // notes.txt is no music
  EXPECT_EQ(manager->albums[4].tracks[0].displayName, "own.ogg");
  EXPECT_EQ(manager->albums[4].tracks[0].path, Path("MyMusic\\own.ogg"));
  // The upper panel shows the first album; left goes round to the last.
  EXPECT_EQ(std::string(manager->albumTitleText->text), "en1 Soundtracks");
  EXPECT_EQ(manager->albumList->count, 2);
  Press(kButtonLeft);
  EXPECT_EQ(manager->currentAlbum, 4);
  EXPECT_EQ(std::string(manager->albumTitleText->text), "en781");
  Press(kButtonRight);
  EXPECT_EQ(manager->currentAlbum, 0);
}

TEST_F(MusicManagerTest, AddingStartsMusicOnlyOnAnEmptyPlaylistAndRemovingKeepsTheMark) {
  Open();
  EXPECT_EQ(manager->playlistAlbum.tracks.size(), 0u);
  EXPECT_FALSE(g_MusicStream.Running());
  // Item 1 enters the album list at its first row.
  Focus(1);
  Press(kButtonConfirm);
  EXPECT_EQ(manager->activeList, 1);
  EXPECT_EQ(FocusedId(), FE_MusicManager::kAlbumRowBase);
  // The first track into the empty playlist: the music starts with it.
  Press(kButtonConfirm);
  ASSERT_EQ(PlaylistPaths(), (std::vector<std::string>{Path("Music\\hx3_01_maintheme.wma")}));
  EXPECT_TRUE(g_MusicStream.Running());
  EXPECT_EQ(PlaylistIndex(), 0);
  EXPECT_EQ(FocusedId(), FE_MusicManager::kAlbumRowBase);  // the focus stays on the row
  // More tracks go on the end; the music is not interrupted: the stream
  // that plays the first track goes on (every start of another goes
  // through a stop of the stream).
  const std::string playing = g_MusicStream.fileName;
  static std::vector<std::string> calls;
  calls.clear();
  SetSubsystemCallRecorder([](const char* entry, void*) { calls.emplace_back(entry); }, nullptr);
  Press(kButtonDown);
  Press(kButtonConfirm);
  Press(kButtonRight);  // album A
  EXPECT_EQ(FocusedId(), FE_MusicManager::kAlbumRowBase);
  Press(kButtonConfirm);
  Frames(1);
  SetSubsystemCallRecorder(nullptr, nullptr);
  EXPECT_EQ(PlaylistSize(), 3u);
  EXPECT_EQ(PlaylistIndex(), 0);
  EXPECT_TRUE(std::find(calls.begin(), calls.end(), "MusicStream::Stop") == calls.end());
  EXPECT_TRUE(g_MusicStream.Running());
  EXPECT_EQ(g_MusicStream.fileName, playing);
  Frames(1);
  EXPECT_EQ(RowText(FE_MusicManager::kPlaylistRowBase), "Main Theme ${FChen}");
  EXPECT_EQ(RowText(FE_MusicManager::kPlaylistRowBase + 1), "The Dog");
  for (int32_t id : {FE_MusicManager::kAlbumRowBase, FE_MusicManager::kPlaylistRowBase}) {
    auto* row = dynamic_cast<QorGui::Elem_Text*>(manager->FindById(id, manager->firstChild));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->layoutFlags, 0x21u) << "rows are centred";
  }

  // Back to the menu, then into the playlist.
  Press(kButtonBack);
  EXPECT_EQ(manager->activeList, 0);
  EXPECT_EQ(FocusedId(), 1);
  Focus(3);
  Press(kButtonConfirm);
  EXPECT_EQ(manager->activeList, 2);
  // The track playing now is the second: removing the first keeps the mark
  // on it.
  StopMusic();
  SetPlaylistIndex(0);
  StartMusic();  // plays entry 1
  ASSERT_EQ(PlaylistIndex(), 1);
  Frames(1);
  EXPECT_EQ(RowText(FE_MusicManager::kPlaylistRowBase + 1), "The Dog ${FChen}");
  Focus(FE_MusicManager::kPlaylistRowBase);
  Press(kButtonConfirm);
  EXPECT_EQ(PlaylistIndex(), 0);
  EXPECT_EQ(PlaylistPaths()[0], Path("Music\\HX3_05_THE_DOG.WMA"));
  Frames(1);
  EXPECT_EQ(RowText(FE_MusicManager::kPlaylistRowBase), "The Dog ${FChen}");
  // Removing the track that plays starts the (new) first track.
  Press(kButtonConfirm);
  EXPECT_EQ(PlaylistPaths(), (std::vector<std::string>{Path("MyMusic\\A\\a1.wav")}));
  EXPECT_EQ(PlaylistIndex(), 0);
  EXPECT_TRUE(g_MusicStream.Running());
  // The last one: the menu has the focus again, the lists are dim.
  Press(kButtonConfirm);
  EXPECT_EQ(PlaylistSize(), 0u);
  EXPECT_EQ(manager->activeList, 0);
  EXPECT_EQ(FocusedId(), 3);
  EXPECT_FALSE(g_MusicStream.Running());
}

TEST_F(MusicManagerTest, ItemsThatCannotActPlayNothingAndTheLimitHolds) {
  Open();
  // Entering an empty playlist, clearing it: nothing.
  for (int32_t id : {3, 4}) {
    Focus(id);
    Press(kButtonConfirm);
    EXPECT_EQ(manager->activeList, 0) << id;
  }
  // An empty album cannot be entered.
  manager->currentAlbum = 3;
  manager->BuildAlbumList();
  Focus(1);
  Press(kButtonConfirm);
  EXPECT_EQ(manager->activeList, 0);
  // The whole album A, then B, at once.
  manager->currentAlbum = 1;
  Focus(2);
  Press(kButtonConfirm);
  EXPECT_EQ(PlaylistSize(), 2u);
  EXPECT_TRUE(g_MusicStream.Running());
  // Near the limit of 9998 entries a whole album no longer fits, one track
  // still does.
  std::vector<std::string> many(9996, Path("MyMusic\\own.ogg"));
  SetPlaylistPaths(many);
  Press(kButtonConfirm);  // 9996 + 2 tracks of album A: refused
  EXPECT_EQ(PlaylistSize(), 9996u);
  Focus(1);
  Press(kButtonConfirm);
  Press(kButtonConfirm);  // one track
  EXPECT_EQ(PlaylistSize(), 9997u);
  Press(kButtonConfirm);
  EXPECT_EQ(PlaylistSize(), 9998u);
  Press(kButtonConfirm);  // full
  EXPECT_EQ(PlaylistSize(), 9998u);
}

TEST_F(MusicManagerTest, GoneTracksLeaveThePlaylistAndBackSavesIt) {
  // A saved playlist of which one entry is gone and one is no music file.
  SetPlaylistPaths({Path("MyMusic\\own.ogg"), Path("MyMusic\\gone.ogg"), Path("MyMusic\\notes.txt"),
                    Path("MyMusic\\B\\b1.mp3")});
  Open();
  EXPECT_EQ(PlaylistPaths(),
            (std::vector<std::string>{Path("MyMusic\\own.ogg"), Path("MyMusic\\B\\b1.mp3")}));
  EXPECT_TRUE(g_MusicStream.Running());  // restarted with the cleaned list
  EXPECT_EQ(PlaylistIndex(), 0);
  // Item 5: the default tracks, shuffled, playing.
  Focus(5);
  Press(kButtonConfirm);
  EXPECT_EQ(PlaylistSize(), 2u);
  EXPECT_EQ(manager->playlistAlbum.tracks.size(), 2u);
  EXPECT_TRUE(g_MusicStream.Running());
  // Back from the menu: saved, and the start menu opens.
  Press(kButtonBack);
  std::ifstream in(platform::ResolvePath(PlaylistFilePath()), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, PlaylistPaths()[0] + "\r\n" + PlaylistPaths()[1] + "\r\n");
  EXPECT_EQ(FE_OpenedScreens().back(), "FE_StartMenu");
}

}  // namespace
