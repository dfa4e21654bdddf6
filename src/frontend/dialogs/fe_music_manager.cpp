/*
 * Turns folders of audio files into albums and lets the player assemble the running playlist from
 * them. The dialog keeps two parallel copies of the playlist, its own album for display and the
 * audio side's path list, and each edit changes both in the same order, because a row's index is
 * used in both. Input goes through Confirm and Back, which change the data first, then the active
 * list, and only then rebuild the rows, as a row takes its text and colours when it is made. Focus
 * is set after the rebuild, by element id: 1 to 5 for the menu, 10000 up for album rows, 20000 up
 * for playlist rows.
 */
#include "frontend/dialogs/fe_music_manager.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "audio/playlist.h"
#include "frame/debug_log.h"
#include "frontend/dialogs/fe_animators.h"
#include "frontend/dialogs/fe_background.h"
#include "frontend/dialogs/fe_menus.h"
#include "frontend/dialogs/fe_screens.h"
#include "gui/controller_pc.h"
#include "gui/fonts.h"
#include "gui/gui_context.h"
#include "gui/text_layout.h"
#include "platform/fs.h"
#include "render/font_text.h"

using namespace QorGui;
using namespace fe_style;

namespace {

// Both length tests in ScanMusicFolder refuse at this value, so the longest path let through has
// 259 characters, which leaves one for a terminator.
constexpr size_t kPathChars = 260;
constexpr size_t kShownChars = 30;
constexpr char kEllipsis = char(133);
constexpr const char* kPanelPicture = "BGrounds\\MusicManagerArea.tga";
constexpr const char* kPlayingMark = " ${FChen}";
// The bright pair is for rows of the list the player is in, the dim pair for the other list. The
// choice is made in MakeRow, so a list must be rebuilt when it becomes active or inactive.
constexpr uint32_t kBrightRow = 0xFFCEA42Fu, kBrightHighlight = 0xFFFFFFFFu;
constexpr uint32_t kDimRow = 0xFF604020u, kDimHighlight = 0xFF808080u;
constexpr uint32_t kChosenItem = 0xFFD0D098u;

constexpr const char* kAudioExtensions[] = {".WAV", ".WMA", ".MP3",  ".MP2", ".OGG",
                                            ".AC3", ".AIF", ".AIFF", ".FLAC"};

// The step of 172 after the second item sets the two album items apart from the three playlist
// items, which then stand beside the lower panel. Confirm and ColourMenu rely on the ids 1 to 5.
const FE_MenuItem kMenu[] = {
    {"[775]", 1, 32}, {"[776]", 2, 172}, {"[777]", 3, 32}, {"[778]", 4, 32}, {"[783]", 5, 32},
};

// The code point at `p` (advancing it), or -1 when the bytes are not UTF-8.
int32_t NextCodePoint(const unsigned char*& p, const unsigned char* end) {
  // The lead byte gives the number of following bytes and the top bits of the code point; each
  // following byte adds six bits. C3 A9 gives 3, then 3 * 64 + 0x29 = 0xE9.
  const unsigned char b = *p++;
  if (b < 0x80) return b;
  int more;
  int32_t cp;
  if ((b & 0xE0) == 0xC0) {
    more = 1, cp = b & 0x1F;
  } else if ((b & 0xF0) == 0xE0) {
    more = 2, cp = b & 0x0F;
  } else if ((b & 0xF8) == 0xF0) {
    more = 3, cp = b & 0x07;
  } else {
    return -1;
  }
  // Checked before the loop so that a sequence cut off by the end of the name is not read past
  // `end`.
  if (end - p < more) return -1;
  for (int i = 0; i < more; ++i) {
    if ((p[i] & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  p += more;
  // The least code point for one, two or three following bytes. A smaller value is an overlong
  // form, such as C0 80 for 0, and counts as invalid, like the surrogates D800 to DFFF.
  static constexpr int32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  return cp;
}

char Cp1252Of(int32_t cp) {
  // In these ranges Windows-1252 and Unicode agree. The bytes 0x80 to 0x9F differ and are searched
  // through the font table: U+20AC, the euro sign, comes back as 0x80.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return char(cp);
  for (int b = 0x80; b <= 0x9F; ++b)
    if (Cp1252ToUnicode(uint8_t(b)) == uint32_t(cp)) return char(b);
  return '?';
}

bool IsAudioFileName(const std::string& path) {
  // The last dot of the whole path counts. If it belongs to a folder, the "extension" contains the
  // rest of the path and matches no entry.
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  const char* ext = path.c_str() + dot;
  for (const char* e : kAudioExtensions)
    if (strcasecmp(ext, e) == 0) return true;
  return false;
}

// A panel text: "xxxxx" fitted at the size, left or right aligned.
Elem_Text* PanelText(Element* panel, float x, uint32_t alignment, float size) {
  Elem_Text* t = CreateText(panel, x, 6, 0, 50, kBoldFont, "xxxxx", kTitleColour);
  if (!t) return nullptr;
  t->layoutFlags = alignment;
  t->size = size;
  t->FitToText();
  return t;
}

}  // namespace

// ---- Names, tracks, albums -----------------------------------------------------------------------

std::string ShortenMusicName(const std::string& text) {
  // Counts bytes, which equal characters only in a one-byte encoding, so callers convert the name
  // first. A name of 31 becomes 29 and the ellipsis, 30 in all.
  if (text.size() <= kShownChars) return text;
  return text.substr(0, kShownChars - 1) + kEllipsis;
}

std::string MusicNameInGuiEncoding(const std::string& name) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(name.data());
  const auto* end = p + name.size();
  while (p < end) {
    const int32_t cp = NextCodePoint(p, end);
    // One bad sequence drops the whole conversion, so the result is never half converted.
    if (cp < 0) return name;
    out += Cp1252Of(cp);
  }
  return out;
}

bool MakeMusicTrack(MusicTrack* track, const std::string& path) {
  // Both tests come before the first write to `track`, so on false the caller's track is
  // unchanged.
  if (!IsAudioFileName(path)) return false;
  if (platform::GetFileAttributes(path) == platform::kInvalidFileAttributes) return false;
  std::string name = path;
  for (size_t i = path.size(); i-- > 1;)
    if (path[i] == '\\' || path[i] == '/') {
      name = path.substr(i + 1);
      break;
    }
  // The default tracks are matched by bare file name, whatever folder the file is in, and before
  // shortening, which could cut the name and spoil the match.
  for (const DefaultMusicTrack& t : kDefaultTracks)
    if (strcasecmp(name.c_str(), t.file) == 0) {
      name = t.title;
      break;
    }
  track->path = path;
  track->displayName = ShortenMusicName(MusicNameInGuiEncoding(name));
  return true;
}

void ScanMusicFolder(std::vector<MusicAlbum>* albums, const std::string& albumName,
                     const std::string& folder) {
  // The album is local and is appended only at the end. The recursion below can therefore grow the
  // vector without disturbing it, and subfolders land before their parent.
  MusicAlbum album;
  album.name = ShortenMusicName(MusicNameInGuiEncoding(albumName));
  const std::string folderPath = platform::GetCurrentDirectory() + "\\" + folder + "\\";
  if (folderPath.size() + 1 >= kPathChars) {
    DebugLog("FE_MusicManager: \"%s\" is too long a folder path; it is left out\n",
             platform::ResolvePath(folderPath).c_str());
  } else {
    for (const platform::FindData& entry : platform::FindFiles(folderPath + "*")) {
      if (entry.name == "." || entry.name == "..") continue;
      if (folderPath.size() + entry.name.size() >= kPathChars) {
        DebugLog("FE_MusicManager: \"%s%s\" is too long a path; it is left out\n",
                 platform::ResolvePath(folderPath).c_str(), entry.name.c_str());
        continue;
      }
      if (entry.IsDirectory()) {
        ScanMusicFolder(albums, entry.name, folder + "\\" + entry.name);
        continue;
      }
      MusicTrack track;
      if (MakeMusicTrack(&track, folderPath + entry.name)) album.tracks.push_back(std::move(track));
    }
  }
  // Appended even when empty, so the two scans in the constructor leave at least two albums; the
  // wrap-around of left and right needs a count above zero.
  albums->push_back(std::move(album));
}

void BuildPlaylistAlbum(MusicAlbum* album) {
  album->name = "Playlist";
  album->tracks.clear();
  const std::vector<std::string> paths = PlaylistPaths();
  for (const std::string& p : paths) {
    MusicTrack track;
    if (MakeMusicTrack(&track, p)) album->tracks.push_back(std::move(track));
  }
  // Equal sizes mean that no entry was refused, so the audio side already matches the album and
  // the music plays on undisturbed.
  if (album->tracks.size() == paths.size()) return;
  DebugLog("FE_MusicManager: %zu playlist entries are no longer audio files\n",
           paths.size() - album->tracks.size());
  StopMusic();
  std::vector<std::string> kept;
  for (const MusicTrack& t : album->tracks) kept.push_back(t.path);
  SetPlaylistPaths(std::move(kept));
  // Entries may have moved up, so the old index could point to another track; it is reset before
  // the music starts again.
  SetPlaylistIndex(-1);
  StartMusic();
}

std::string FormatMusicCount(const char* text, int count) {
  std::string out;
  bool replaced = false;
  // With 7, "%d of 100%%" gives "7 of 100%". A second "%d" and other percent signs are copied as
  // they are.
  for (const char* p = text ? text : ""; *p; ++p) {
    if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else if (!replaced && p[0] == '%' && (p[1] == 'd' || p[1] == 'i')) {
      out += std::to_string(count);
      replaced = true;
      ++p;
    } else {
      out += *p;
    }
  }
  if (out.size() > 255) out.resize(255);
  return out;
}

// ---- The dialog ------------------------------------------------------------------------------------

FE_MusicManager* FE_MusicManager::Create(Element* root) {
  return root ? new FE_MusicManager(root) : nullptr;
}

FE_MusicManager::FE_MusicManager(Element* root) : Dialog(root, root->context) {
  FE_NoteScreen("FE_MusicManager");
  IDataSet* ds = context->dataSet;
  // The albums and the playlist are read before the panels are built, since the lists take their
  // counts and names from them. Album 0, shown first, is the first one appended: a subfolder of
  // "Music" if there is one, else "Music" itself.
  ScanMusicFolder(&albums, std::string(ds ? ds->GetText(1) : "") + " Soundtracks", "Music");
  ScanMusicFolder(&albums, ds ? ds->GetText(781) : "", "MyMusic");
  BuildPlaylistAlbum(&playlistAlbum);

  FE_BackGround::Params p;
  p.title = "[780]";
  background = FE_BackGround::Create(this, p);

  albumPanel = CreateImage(background, 100, 110, 640, 256, kPanelPicture);
  if (albumPanel) {
    // The title and count texts must exist before BuildAlbumList, which fills them.
    albumTitleText = PanelText(albumPanel, 21, kAlignLeft, 20);
    albumCountText = PanelText(albumPanel, 506, kAlignRight, 14);
    // Both arrows share one picture: the left one uses its top left quarter, the right one its top
    // right quarter. The last field says which member receives the image.
    const struct {
      float x;
      GuiRect uv;
      Elem_Image** arrow;
    } arrows[2] = {{17, {0, 0, 0.5f, 0.5f}, &leftArrow}, {500, {0.5f, 0, 1, 0.5f}, &rightArrow}};
    for (const auto& a : arrows) {
      Elem_Image* image = CreateImage(albumPanel, a.x, 119, 40, 40, "Icons\\Arrows.tga");
      if (!image) continue;
      image->uv = a.uv;
      image->wrap = false;
      auto* pulse = new FE_ArrowAnim;
      pulse->shown = 1;
      image->AddAnimator(pulse);
      *a.arrow = image;
    }
    BuildAlbumList();
  }
  playlistPanel = CreateImage(background, 100, 390, 640, 256, kPanelPicture);
  if (playlistPanel) {
    playlistTitleText = PanelText(playlistPanel, 21, kAlignLeft, 20);
    if (playlistTitleText) {
      playlistTitleText->SetText(ds ? ds->GetText(380) : "");
      playlistTitleText->FitToText();
    }
    playlistCountText = PanelText(playlistPanel, 506, kAlignRight, 14);
    BuildPlaylistList();
  }
  FE_BuildMenu(int(sizeof kMenu / sizeof kMenu[0]), 30, this, kMenu, 0);
}

FE_MusicManager::~FE_MusicManager() = default;

Elem_Text* FE_MusicManager::MakeRow(Elem_List1* list, float x, float y, float w, float h,
                                    const std::string* text, bool active, bool marked) {
  Elem_Text* t = CreateText(list, x, y, w, h, kBoldFont, "", active ? kBrightRow : kDimRow);
  if (!t) return nullptr;
  // The name as it is: a file called "[12].mp3" is no text reference.
  std::string shown = text ? *text : std::string();
  // Added after the name was shortened, so the mark is not cut off with a long name.
  if (marked) shown += kPlayingMark;
  t->SetText(shown.c_str());
  const float line = t->font ? t->font->Height() : 0.0f;
  // Scales the font to the row height of 33: a font 44 high gets 0.75. Without a font or a height,
  // 10 avoids a division by zero.
  t->size = line > 0 ? 33.0f / line : 10.0f;
  t->layoutFlags = kAlignCentre | kAlignMiddle;
  t->focusColour = active ? kBrightHighlight : kDimHighlight;
  return t;
}

Element* FE_MusicManager::ListParamsAlbum::CreateItem(Elem_List1* list, float x, float y, float w, float h,
                                                      int32_t index) {
  return manager->MakeRow(list, x, y, w, h, manager->AlbumTrackText(index), manager->activeList == 1, false);
}

Element* FE_MusicManager::ListParamsPlaylist::CreateItem(Elem_List1* list, float x, float y, float w, float h,
                                                         int32_t index) {
  // The row index is compared directly with the audio side's index, which is right only while both
  // playlists hold the same entries in the same order.
  return manager->MakeRow(list, x, y, w, h, manager->PlaylistTrackText(index), manager->activeList == 2,
                          index == PlaylistIndex());
}

const std::string* FE_MusicManager::AlbumTrackText(int32_t index) const {
  if (currentAlbum < 0 || size_t(currentAlbum) >= albums.size()) return nullptr;
  const auto& tracks = albums[size_t(currentAlbum)].tracks;
  return index >= 0 && size_t(index) < tracks.size() ? &tracks[size_t(index)].displayName : nullptr;
}

const std::string* FE_MusicManager::PlaylistTrackText(int32_t index) const {
  const auto& tracks = playlistAlbum.tracks;
  return index >= 0 && size_t(index) < tracks.size() ? &tracks[size_t(index)].displayName : nullptr;
}

Elem_List1* FE_MusicManager::MakeList(Elem_List1::Dlg_Params& p, Element* panel, int32_t count,
                                      int32_t idBase, int32_t rowId, Elem_Text* countText) {
  p.count = count;
  p.rows = 7;
  p.idBase = idBase;
  // The list wants an index, while the dialog remembers ids: row id 20004 with base 20000 selects
  // row 4.
  p.selected = rowId - idBase;
  p.width = 400;
  p.rowHeight = 33;
  p.flyIn = false;
  p.cornerFrame = false;
  Elem_List1* list = Elem_List1::Create(panel, p);
  if (list) list->x = 62, list->y = 20;
  IDataSet* ds = context->dataSet;
  if (countText) countText->SetText(FormatMusicCount(ds ? ds->GetText(763) : "", count).c_str());
  return list;
}

void FE_MusicManager::BuildAlbumList() {
  if (!albumPanel) return;
  // The old list stays until its successor is made and is removed before the callers look up a
  // row, since both use the same ids.
  Elem_List1* old = albumList;
  const MusicAlbum* album =
      currentAlbum >= 0 && size_t(currentAlbum) < albums.size() ? &albums[size_t(currentAlbum)] : nullptr;
  ListParamsAlbum p;
  p.manager = this;
  albumList = MakeList(p, albumPanel, album ? int32_t(album->tracks.size()) : 0, kAlbumRowBase, albumRowId,
                       albumCountText);
  if (albumTitleText) albumTitleText->SetText(album ? album->name.c_str() : "");
  if (old) old->Remove();
}

void FE_MusicManager::BuildPlaylistList() {
  if (!playlistPanel) return;
  Elem_List1* old = playlistList;
  ListParamsPlaylist p;
  p.manager = this;
  playlistList = MakeList(p, playlistPanel, int32_t(playlistAlbum.tracks.size()), kPlaylistRowBase,
                          playlistRowId, playlistCountText);
  // The new rows were made with this index's mark, so OnUpdate has nothing to do until the track
  // changes.
  markedTrack = PlaylistIndex();
  if (old) old->Remove();
}

void FE_MusicManager::ColourMenu(bool listActive, int32_t selectedId) {
  for (int32_t id = 1; id <= 5; ++id) {
    Element* item = FindById(id, firstChild);
    if (!item) continue;
    item->colour = !listActive ? kItemColour : id == selectedId ? kChosenItem : kDimRow;
    for (IAnimator* a = item->firstAnimator; a; a = a->next) a->Refresh();
  }
}

bool FE_MusicManager::OnUpdate(float) {
  // When the music moves to another track, only the two rows concerned get new text; the list is
  // not rebuilt, so the focus stays. An index of -1 or a row that is not found is skipped.
  const int32_t current = PlaylistIndex();
  if (markedTrack == current) return true;
  if (markedTrack >= 0)
    if (auto* row = dynamic_cast<Elem_Text*>(FindById(kPlaylistRowBase + markedTrack, firstChild)))
      if (const std::string* name = PlaylistTrackText(markedTrack)) row->SetText(name->c_str());
  if (current >= 0)
    if (auto* row = dynamic_cast<Elem_Text*>(FindById(kPlaylistRowBase + current, firstChild)))
      if (const std::string* name = PlaylistTrackText(current)) row->SetText((*name + kPlayingMark).c_str());
  markedTrack = current;
  return true;
}

void FE_MusicManager::FocusId(int32_t id) {
  if (Element* e = FindById(id, firstChild)) SetFocus(e, context->controller, -1);
}

void FE_MusicManager::RestartMusic() {
  StopMusic();
  SetPlaylistIndex(-1);
  StartMusic();
}

void FE_MusicManager::AddedToPlaylist(bool wasEmpty) {
  // Selects the last row: with 5 tracks the id is 20004. Music that is already playing goes on;
  // only a playlist that was empty needs a restart.
  playlistRowId = kPlaylistRowBase - 1 + int32_t(playlistAlbum.tracks.size());
  BuildPlaylistList();
  if (wasEmpty) RestartMusic();
}

void FE_MusicManager::OnButtonDownEvent(ButtonID button, int padIndex) {
  const int32_t id = FE_FocusedId(this, padIndex);
  switch (button) {
    case kButtonConfirm:
      Confirm(id);
      break;
    case kButtonBack:
      Back(id);
      break;
    case kButtonLeft:
    case kButtonRight: {
      PlaySound(3);
      const int32_t count = int32_t(albums.size());
      currentAlbum += button == kButtonLeft ? -1 : 1;
      // Wraps at both ends: with 3 albums, right from 2 gives 3 and then 0, left from 0 gives -1
      // and then 2.
      if (currentAlbum < 0) currentAlbum = count - 1;
      if (currentAlbum >= count) currentAlbum = 0;
      albumRowId = kAlbumRowBase;
      BuildAlbumList();
      // The focused row went with the old list, so the focus must be set again. With the menu or
      // the playlist active it is elsewhere and stays there.
      if (activeList == 1) {
        if (Element* row = FindById(kAlbumRowBase, firstChild)) {
          SetFocus(row, context->controller, -1);
        } else {
          // An empty album has no row to take the focus: back to the menu.
          activeList = 0;
          BuildAlbumList();
          FocusId(lastMenuItem);
          ColourMenu(false, -1);
        }
      }
      break;
    }
    default:
      break;
  }
}

void FE_MusicManager::Confirm(int32_t id) {
  // Remembered so that leaving a list puts the focus back on the item that opened it.
  if (id >= 1 && id <= 5) lastMenuItem = id;
  const MusicAlbum* album =
      currentAlbum >= 0 && size_t(currentAlbum) < albums.size() ? &albums[size_t(currentAlbum)] : nullptr;
  const size_t albumTracks = album ? album->tracks.size() : 0;
  if (id == 1) {
    if (albumTracks == 0) return;
    PlaySound(0);
    // Set before the rebuild, which colours the rows by it; the focus follows because the new row
    // exists only then.
    activeList = 1;
    BuildAlbumList();
    FocusId(albumRowId);
    ColourMenu(true, 1);
  } else if (id == 2) {
    // With an album of 100 tracks, a playlist of 9897 entries still takes it, while at 9898 the
    // button does nothing, without a sound.
    if (!(PlaylistSize() < kPlaylistLimit - albumTracks)) return;
    PlaySound(0);
    const bool wasEmpty = playlistAlbum.tracks.empty();
    for (size_t i = 0; i < albumTracks; ++i) {
      playlistAlbum.tracks.push_back(album->tracks[i]);
      AppendPlaylistPath(album->tracks[i].path);
    }
    AddedToPlaylist(wasEmpty);
  } else if (id == 3) {
    if (playlistAlbum.tracks.empty()) return;
    PlaySound(0);
    activeList = 2;
    BuildPlaylistList();
    FocusId(playlistRowId);
    ColourMenu(true, 3);
  } else if (id == 4) {
    if (playlistAlbum.tracks.empty()) return;
    PlaySound(0);
    playlistAlbum.tracks.clear();
    SetPlaylistPaths({});
    RestartMusic();
    playlistRowId = kPlaylistRowBase;
    BuildPlaylistList();
  } else if (id == 5) {
    PlaySound(0);
    StopMusic();
    playlistAlbum.tracks.clear();
    SetPlaylistPaths({});
    BuildDefaultPlaylist();
    StartMusic();
    // Read back from the audio side, which also drops default tracks whose files are not there.
    BuildPlaylistAlbum(&playlistAlbum);
    playlistRowId = kPlaylistRowBase;
    BuildPlaylistList();
  } else if (id >= kAlbumRowBase && id < kPlaylistRowBase) {
    const size_t index = size_t(id - kAlbumRowBase);
    // The limit keeps the playlist's row ids below kNoActionBase: 9998 entries end at 29997.
    if (!(PlaylistSize() < kPlaylistLimit) || index >= albumTracks) return;
    PlaySound(0);
    const bool wasEmpty = playlistAlbum.tracks.empty();
    playlistAlbum.tracks.push_back(album->tracks[index]);
    AppendPlaylistPath(album->tracks[index].path);
    AddedToPlaylist(wasEmpty);
  } else if (id >= kPlaylistRowBase && id < kNoActionBase) {
    const int32_t i = id - kPlaylistRowBase;
    if (playlistAlbum.tracks.empty() || size_t(i) >= playlistAlbum.tracks.size()) return;
    PlaySound(0);
    playlistAlbum.tracks.erase(playlistAlbum.tracks.begin() + i);
    // The music goes on with the first track when its own track went.
    if (RemovePlaylistEntry(size_t(i))) RestartMusic();
    const int32_t count = int32_t(playlistAlbum.tracks.size());
    // The focus stays on the same row, which now holds the next track, or moves up one if the last
    // was removed. Of 5 tracks, removing index 1 keeps 20001; removing index 4 leaves 4 and gives
    // 20003.
    playlistRowId =
        kPlaylistRowBase + i < kPlaylistRowBase + count ? kPlaylistRowBase + i : kPlaylistRowBase - 1 + i;
    BuildPlaylistList();
    FocusId(playlistRowId);
    // An empty playlist has no row to focus, so control returns to the menu.
    if (count == 0) {
      activeList = 0;
      BuildPlaylistList();
      FocusId(lastMenuItem);
      ColourMenu(false, -1);
    }
  }
}

void FE_MusicManager::Back(int32_t id) {
  PlaySound(2);
  switch (activeList) {
    case 0:
      SavePlaylist();
      // The start menu is created while this dialog is still in the tree, as FE_Root needs it to
      // find the root. After Remove no member is touched.
      FE_StartMenu::Create(FE_Root(this));
      Remove();
      return;
    case 1:
      // The row left is remembered, so entering the list again starts there.
      albumRowId = id;
      activeList = 0;
      BuildAlbumList();
      break;
    default:
      playlistRowId = id;
      activeList = 0;
      BuildPlaylistList();
      break;
  }
  FocusId(lastMenuItem);
  ColourMenu(false, -1);
}
