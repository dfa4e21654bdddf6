#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/element.h"
#include "gui/elements.h"

class FE_BackGround;

// The start menu's music screen: the player builds the music playlist from
// the audio files under the folders "Music" (the default tracks) and
// "MyMusic" (the player's own) of the current folder, every folder and
// subfolder being an album. The upper panel shows the tracks of the current
// album (left and right choose the album), the lower one the playlist; a
// menu of five items on the right enters either list, adds the whole album,
// clears the playlist or goes back to the default one. Every change reaches
// the running music at once; back saves "Playlist.txt".
//
// File names on the disk are UTF-8; the lists show them in the GUI's
// Windows-1252 (characters it lacks as '?').

struct MusicTrack {
  std::string displayName;  // shortened, Windows-1252
  std::string path;         // as found; the playlist entry
};

struct MusicAlbum {
  std::string name;  // shortened, Windows-1252
  std::vector<MusicTrack> tracks;
};

// More than 30 characters become the first 29 and the ellipsis (byte 133).
std::string ShortenMusicName(const std::string& text);
// A UTF-8 name in Windows-1252; a name that is not valid UTF-8 is kept.
std::string MusicNameInGuiEncoding(const std::string& name);
// Fills the track when the path names an existing audio file (".WAV",
// ".WMA", ".MP3", ".MP2", ".OGG", ".AC3", ".AIF", ".AIFF", ".FLAC", any case).
// A default track shows its title.
bool MakeMusicTrack(MusicTrack* track, const std::string& path);
// Appends the albums of the folder's subfolders, then the folder's own
// (also when it has no tracks or does not exist). `folder` is relative to the
// current folder; paths that would not fit 260 characters are left out.
void ScanMusicFolder(std::vector<MusicAlbum>* albums, const std::string& albumName,
                     const std::string& folder);
// The playlist as an album; entries that are no longer audio files leave
// the playlist, and then the music restarts with the cleaned list.
void BuildPlaylistAlbum(MusicAlbum* album);
// A data-set text with its first "%d" or "%i" replaced by the number ("%%"
// reads as "%"); the text is never used as a format. At most 255 characters.
std::string FormatMusicCount(const char* text, int count);

class FE_MusicManager : public QorGui::Dialog {
 public:
  static constexpr int32_t kAlbumRowBase = 10000;
  static constexpr int32_t kPlaylistRowBase = 20000;
  static constexpr int32_t kNoActionBase = 30000;
  static constexpr size_t kPlaylistLimit = 9998;

  class ListParamsAlbum : public QorGui::Elem_List1::Dlg_Params {
   public:
    QorGui::Element* CreateItem(QorGui::Elem_List1* list, float x, float y, float w, float h,
                                int32_t index) override;
    FE_MusicManager* manager = nullptr;
  };
  class ListParamsPlaylist : public QorGui::Elem_List1::Dlg_Params {
   public:
    QorGui::Element* CreateItem(QorGui::Elem_List1* list, float x, float y, float w, float h,
                                int32_t index) override;
    FE_MusicManager* manager = nullptr;
  };

  static FE_MusicManager* Create(QorGui::Element* root);
  ~FE_MusicManager() override;

  bool OnUpdate(float seconds) override;
  void OnButtonDownEvent(QorGui::ButtonID button, int pad) override;

  void BuildAlbumList();
  void BuildPlaylistList();
  // The display name of that track, or null for an index outside the album.
  const std::string* AlbumTrackText(int32_t index) const;
  const std::string* PlaylistTrackText(int32_t index) const;
  void ColourMenu(bool listActive, int32_t selectedId);

  std::vector<MusicAlbum> albums;
  MusicAlbum playlistAlbum;
  int32_t currentAlbum = 0;
  int32_t markedTrack = -1;
  FE_BackGround* background = nullptr;
  QorGui::Elem_Text* albumCountText = nullptr;
  QorGui::Elem_Text* playlistCountText = nullptr;
  QorGui::Elem_Text* albumTitleText = nullptr;
  QorGui::Elem_Text* playlistTitleText = nullptr;
  QorGui::Elem_Image* albumPanel = nullptr;
  QorGui::Elem_Image* playlistPanel = nullptr;
  QorGui::Elem_Image* leftArrow = nullptr;
  QorGui::Elem_Image* rightArrow = nullptr;
  QorGui::Elem_List1* albumList = nullptr;
  QorGui::Elem_List1* playlistList = nullptr;
  int32_t activeList = 0;  // 0 the menu, 1 the album list, 2 the playlist
  int32_t lastMenuItem = 1;
  int32_t albumRowId = kAlbumRowBase;
  int32_t playlistRowId = kPlaylistRowBase;

 private:
  explicit FE_MusicManager(QorGui::Element* root);
  void Confirm(int32_t id);
  void Back(int32_t id);
  // The focus of the element with that id, when there is one.
  void FocusId(int32_t id);
  // StopMusic, index -1, StartMusic.
  static void RestartMusic();
  // After an album row or the whole album went into the playlist.
  void AddedToPlaylist(bool wasEmpty);
  // One panel's list (7 rows of 33, 400 wide, at (62, 20) in the panel) and
  // its count text.
  QorGui::Elem_List1* MakeList(QorGui::Elem_List1::Dlg_Params& params, QorGui::Element* panel, int32_t count,
                               int32_t idBase, int32_t rowId, QorGui::Elem_Text* countText);
  QorGui::Elem_Text* MakeRow(QorGui::Elem_List1* list, float x, float y, float w, float h,
                             const std::string* text, bool active, bool marked);
};
