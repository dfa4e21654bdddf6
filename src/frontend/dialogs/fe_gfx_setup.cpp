/*
 * Lets the player change the display and graphics settings and restarts the program when leaving
 * after a change. The constructor reads everything: EnumDisplayModes collects modes and
 * multisample levels, ReadSettings turns them and the ini values into the `settings` map, and
 * ShowChoices draws one setting from that map. `listOpen` splits the dialog in two states: at 0
 * the focus moves through the menu and the choices are a preview, at 1 the focus is in the list.
 * WriteConfig turns the choice indices back into file values with the tables they were built from,
 * so both directions have to be changed together.
 */
#include "frontend/dialogs/fe_gfx_setup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "frame/debug_log.h"
#include "frame/user_data_folder.h"
#include "frame/winmain.h"
#include "frontend/dialogs/fe_background.h"
#include "frontend/dialogs/fe_menus.h"
#include "frontend/dialogs/fe_screens.h"
#include "frontend/fe_builders.h"
#include "frontend/fe_interface.h"
#include "gui/elements.h"
#include "gui/fonts.h"
#include "gui/resource.h"
#include "gui/text_layout.h"
#include "platform/fs.h"
#include "platform/ini.h"
#include "render/renderer.h"

using namespace QorGui;
namespace gfx = platform::gfx;

namespace {

using namespace fe_style;
// The closed colours apply while `listOpen` is 0 and the list is only a preview.
constexpr uint32_t kCaptionOpen = 0xFFC08040u, kCaptionClosed = 0xFF606060u;
constexpr uint32_t kCurrentClosed = 0xFF907050u, kOtherClosed = 0xFF604020u, kHighlightClosed = 0xFF808080u;
constexpr const char* kSection = "Resolution";

// The caption and the choices are keys for ReadText, not texts to show. Where the choices depend
// on the machine they start empty or with "Off" only, and ReadSettings adds the rest.
struct SettingTexts {
  int32_t key;
  const char* caption;
  std::vector<const char*> choices;  // keys of the language section
};

// For textures, view distance, environment, grass and motion blur the index of the choice is the
// number stored in the file. Reordering or inserting choices there changes what existing files
// mean.
const SettingTexts kSettingTexts[] = {
    {FE_GfxSetup::kDisplayMode,
     "IDC_DISPLAYMODE1",
     {"DisplayModeFullscreen", "DisplayModeWinWide", "DisplayModeWinNormal"}},
    {FE_GfxSetup::kResolution, "IDC_STATIC1", {}},
    {FE_GfxSetup::kWindowSize, "IDC_STATIC2", {}},
    {FE_GfxSetup::kTextures, "IDC_STATIC3", {"TexResLow", "TexResMed", "TexResHigh"}},
    {FE_GfxSetup::kViewDistance,
     "IDC_STATIC6",
     {"ViewDistVLow", "ViewDistLow", "ViewDistMed", "ViewDistHigh"}},
    {FE_GfxSetup::kEnvironment, "IDC_STATIC5", {"EnvMap0", "EnvMap1", "EnvMap2", "EnvMap3"}},
    {FE_GfxSetup::kGrass,
     "IDC_STATIC7",
     {"GrassOff", "GrassLow", "GrassMed", "GrassHigh", "GrassVeryHigh", "GrassExtreme"}},
    {FE_GfxSetup::kAntiAlias, "IDC_ANTIALIAS1", {"Off"}},
    {FE_GfxSetup::kMotionBlur, "IDC_MOTIONBLUR1", {"Off", "On"}},
    {FE_GfxSetup::kShadows, "IDC_STATIC10", {"ShadowDetailMed", "ShadowDetailHigh", "ShadowDetailVeryHigh"}},
};
// Indexed by the shadow choice. The limits in ReadSettings must match these sizes, or a saved
// value comes back as another choice.
constexpr int32_t kShadowSizes[] = {2048, 3072, 4096};

int32_t ReadInt(const char* key, int32_t defaultValue, const std::string& file) {
  return int32_t(platform::GetPrivateProfileInt(kSection, key, defaultValue, file.c_str()));
}

}  // namespace

// The constructor reads root->context, so a null root is turned away here.
FE_GfxSetup* FE_GfxSetup::Create(Element* root) {
  return root ? new FE_GfxSetup(root) : nullptr;
}

FE_GfxSetup::FE_GfxSetup(Element* root) : Dialog(root, root->context) {
  FE_NoteScreen("FE_GfxSetup");
  const int32_t language = FE_Get().language;
  languageSection = language == kLanguageGerman   ? "Deutsch"
                    : language == kLanguageFrench ? "French"
                                                  : "English";
  textFile = platform::GetCurrentDirectory() + "\\SetUp_Loka.ini";
  settingsFile = UserDataFolderPath() + "\\Config.ini";
  // A failure is only noted here; OnUpdate acts on it.
  if (!ReadSettings()) {
    readFailed = 1;
    DebugLog("FE_GfxSetup: the adapter's modes could not be read\n");
  }

  background = FE_AddBackground(this, "[390]");
  choicesArea = CreateImage(background, 100, 110, 640, 512, "BGrounds\\MusicManagerArea.tga");
  // Without the area image the caption goes onto the background, and ShowChoices then does
  // nothing.
  Element* area = choicesArea ? static_cast<Element*>(choicesArea) : background;
  caption = CreateText(area, 21, 12, 0, 50, kBoldFont, "xxxxx", kCaptionOpen);
  if (caption) {
    caption->layoutFlags = 0;
    caption->size = 20;
    caption->FitToText();
  }
  // ReadSettings clears the map before anything can fail, so an empty map means the read failed
  // and there is nothing to list.
  if (settings.empty()) return;
  ShowChoices(kDisplayMode);
  std::vector<FE_MenuItem> items;
  // Ids are key + 1, because FE_FocusedId returns 0 for no focus: the display mode is 1, the
  // shadows are 11. The binding must stay a reference, as the item keeps a pointer into the map's
  // caption. The map's key order is the menu's order.
  for (const auto& [key, setting] : settings) items.push_back({setting.caption.c_str(), key + 1, 32});
  FE_BuildMenu(int(items.size()), 2, this, items.data(), 0);
}

std::string FE_GfxSetup::ReadText(const char* key) const {
  char text[256];
  platform::GetPrivateProfileString(languageSection.c_str(), key, "???", text, sizeof text, textFile.c_str());
  return text;
}

// Each known ratio has a tolerance of 0.01, so 1360x768 (1.7708) still counts as 16:9. Others are
// given relative to 16: 3440x1440 is 2.3889, and 16 / 2.3889 gives "16:6.7". A height of zero or
// less gives "?" and avoids the division.
std::string FE_GfxSetup::AspectName(int32_t width, int32_t height) {
  if (height <= 0) return "?";
  const double r = double(width) / double(height);
  if (std::fabs(1.7778 - r) <= 0.01) return "16:9";
  if (std::fabs(1.6 - r) <= 0.01) return "16:10";
  if (std::fabs(1.3333 - r) <= 0.01) return "4:3";
  if (std::fabs(1.25 - r) <= 0.01) return "5:4";
  char text[32];
  std::snprintf(text, sizeof text, "16:%.1f", 16.0 / r);
  return text;
}

// Both results are reset first, so an early failure leaves no modes and all levels at 0. Success
// needs at least one usable mode.
bool FE_GfxSetup::EnumDisplayModes() {
  displayModes.clear();
  multisampleLevels.assign(kMultisampleTypes, 0);
  gfx::Direct3D* d3d = Direct3DObject;
  if (!d3d) return false;
  gfx::D3DADAPTER_IDENTIFIER9 identifier{};
  gfx::D3DDISPLAYMODE desktop{};
  if (gfx::FAILED(d3d->GetAdapterIdentifier(0, 0, &identifier)) ||
      gfx::FAILED(d3d->GetDeviceCaps(0, gfx::D3DDEVTYPE_HAL, &deviceCaps)) ||
      gfx::FAILED(d3d->GetAdapterDisplayMode(0, &desktop)))
    return false;

  const gfx::UINT count = d3d->GetAdapterModeCount(0, gfx::D3DFMT_X8R8G8B8);
  // The limit counts the modes kept, not those the adapter reports, so skipped duplicates use up
  // no room.
  for (gfx::UINT i = 0; i < count && int(displayModes.size()) < kMaxDisplayModes; ++i) {
    gfx::D3DDISPLAYMODE m{};
    if (gfx::FAILED(d3d->EnumAdapterModes(0, gfx::D3DFMT_X8R8G8B8, i, &m)) || m.Width < 512) continue;
    DisplayModeEntry e;
    e.width = int32_t(m.Width);
    e.height = int32_t(m.Height);
    e.format = int32_t(m.Format);
    const bool known = std::any_of(displayModes.begin(), displayModes.end(), [&](const DisplayModeEntry& o) {
      return o.width == e.width && o.height == e.height && o.format == e.format;
    });
    if (known) continue;  // the same size at another refresh rate
    char text[64];
    std::snprintf(text, sizeof text, "%dx%d  (%s)", e.width, e.height, AspectName(e.width, e.height).c_str());
    e.text = text;
    // Width and height make one sort key: 1280x720 gives 12800720 and comes before 1280x1024 with
    // 12801024. This holds while heights stay below 10000.
    const int64_t order = int64_t(e.width) * 10000 + e.height;
    // Inserting before the first larger key keeps the list sorted as it grows. Modes of equal size
    // but different format stay in the order they were found.
    auto at = std::find_if(displayModes.begin(), displayModes.end(), [&](const DisplayModeEntry& o) {
      return int64_t(o.width) * 10000 + o.height > order;
    });
    displayModes.insert(at, e);
  }

  for (int t = 0; t < kMultisampleTypes; ++t) {
    // Type 1 is Direct3D's non-maskable type and not a number of samples. Its level stays 0, so it
    // is not offered as a choice.
    if (t == 1) continue;
    gfx::DWORD levels = 0;
    // The levels are asked for a full-screen surface in 16-bit float format, not for the display
    // mode's own format.
    if (gfx::FAILED(d3d->CheckDeviceMultiSampleType(0, gfx::D3DDEVTYPE_HAL, gfx::D3DFMT_A16B16G16R16F, false,
                                                    gfx::D3DMULTISAMPLE_TYPE(t), &levels)))
      levels = 0;
    multisampleLevels[size_t(t)] = int32_t(levels);
  }
  // Type 0 always counts as present. The search for a lower type in ReadSettings relies on this to
  // stop at 0, and choice 0 in AntiAliasType to mean "Off".
  multisampleLevels[0] = std::max(multisampleLevels[0], 1);

  desktopMode = 0;
  for (size_t i = 0; i < displayModes.size(); ++i)
    if (displayModes[i].width == int32_t(desktop.Width) && displayModes[i].height == int32_t(desktop.Height))
      desktopMode = int32_t(i);
  return !displayModes.empty();
}

// The order matters: the modes and levels come first because the choices are made from them, and
// the display mode is set before BuildWindowSizes, which takes the aspect from it. The clamp comes
// last, when the choice lists are complete.
bool FE_GfxSetup::ReadSettings() {
  settings.clear();
  if (!EnumDisplayModes()) return false;
  const std::string& file = settingsFile;
  for (const SettingTexts& t : kSettingTexts) {
    GfxSetting s;
    s.caption = ReadText(t.caption);
    for (const char* c : t.choices) s.choices.push_back(ReadText(c));
    settings[t.key] = s;
  }

  // "FullScreen" outranks "WideWindow", which counts only when the first is 0. With both at 0 the
  // choice is 2, the 4:3 window; with neither key in the file it is full screen.
  settings[kDisplayMode].current = ReadInt("FullScreen", 1, file) != 0   ? 0
                                   : ReadInt("WideWindow", 1, file) != 0 ? 1
                                                                         : 2;
  GfxSetting& resolution = settings[kResolution];
  const int32_t xres = ReadInt("Xres", 0, file), yres = ReadInt("Yres", 0, file);
  const int32_t colour = ReadInt("ColorMode", 0, file);
  for (size_t i = 0; i < displayModes.size(); ++i) {
    const DisplayModeEntry& m = displayModes[i];
    resolution.choices.push_back(m.text);
    // Width, height and format must all match. A saved mode the adapter does not list leaves the
    // choice at 0, the first of the sorted modes.
    if (m.width == xres && m.height == yres && m.format == colour && resolution.current == 0)
      resolution.current = int32_t(i);
  }
  settings[kTextures].current = ReadInt("TexRes", 2, file);
  settings[kViewDistance].current = ReadInt("ViewDist", 2, file);
  settings[kEnvironment].current = ReadInt("EnvMode", 1, file);
  settings[kGrass].current = ReadInt("GrassDetail", 4, file);
  settings[kMotionBlur].current = ReadInt("MotionBlur", 0, file);

  GfxSetting& aa = settings[kAntiAlias];
  // Adds one choice per available type behind "Off". With types 2, 4 and 8 present the list reads
  // Off, 2x, 4x, 8x.
  for (int t = 1; t < kMultisampleTypes; ++t) {
    if (multisampleLevels[size_t(t)] <= 0) continue;
    char text[16];
    std::snprintf(text, sizeof text, "%dx", t);
    aa.choices.push_back(text);
  }
  // A type the adapter lacks reads as the next lower one it has.
  int32_t type = std::clamp(ReadInt("AntiAlias", 0, file), 0, kMultisampleTypes - 1);
  while (type > 0 && multisampleLevels[size_t(type)] <= 0) --type;
  aa.current = 0;
  // The choice is the number of available types below the saved one. With types 0, 2, 4 and 8
  // present, type 4 counts 0 and 2 and becomes choice 2, "4x". AntiAliasType is the inverse.
  for (int t = 0; t < type; ++t) aa.current += multisampleLevels[size_t(t)] > 0;

  const int32_t shadow = ReadInt("ShadowMapSize", 2048, file);
  // Sizes between two steps go to the larger one: 2500 shows as choice 1 and is written back as
  // 3072.
  settings[kShadows].current = shadow <= 2048 ? 0 : shadow <= 3072 ? 1 : 2;

  windowWidths.clear();
  // The saved width joins the set before the standard ones, so a size typed into the file remains
  // a choice and the find below succeeds.
  windowWidths.insert(ReadInt("WinXres", 800, file));
  BuildWindowSizes();
  const int32_t winXres = ReadInt("WinXres", 800, file);
  settings[kWindowSize].current = int32_t(std::distance(windowWidths.begin(), windowWidths.find(winXres)));

  // Values the choices do not have show as the nearest end.
  for (auto& [key, s] : settings)
    s.current = s.choices.empty() ? 0 : std::clamp(s.current, 0, int32_t(s.choices.size()) - 1);
  return true;
}

// Adds the adapter's widths and the steps 512, 608 and so on up to 1664 to the set, which sorts
// them and drops duplicates. It doesn't clear the set, so the saved width survives. Only the
// heights depend on the display mode: 800 gives 800x600 for choice 2 and 800x450 for the others.
void FE_GfxSetup::BuildWindowSizes() {
  for (const DisplayModeEntry& m : displayModes) windowWidths.insert(m.width);
  for (int32_t w = 512; w < 1680; w += 96) windowWidths.insert(w);
  const float a = settings[kDisplayMode].current == 2 ? 4.0f / 3.0f : 16.0f / 9.0f;
  GfxSetting& sizes = settings[kWindowSize];
  sizes.choices.clear();
  for (int32_t w : windowWidths) {
    char text[32];
    std::snprintf(text, sizeof text, "%dx%d", w, int32_t(float(w) / a));
    sizes.choices.push_back(text);
  }
}

// Builds a new list each time and then removes the old one. Rows take their colours when they are
// created, so opening or closing a list also needs a call here, after `listOpen` has been set. An
// unknown key changes nothing.
void FE_GfxSetup::ShowChoices(int32_t key) {
  auto it = settings.find(key);
  if (it == settings.end() || !choicesArea) return;
  const GfxSetting& s = it->second;
  ListParams params;
  params.owner = this;
  params.key = key;
  params.count = int32_t(s.choices.size());
  params.rows = 15;
  // Row n gets the id 100 + n, well apart from the menu ids 1 to 11. The handlers tell rows from
  // menu items by this.
  params.idBase = kListIdBase;
  params.selected = s.current;
  params.width = 430;
  params.rowHeight = 33;
  params.cornerFrame = false;
  Elem_List1* old = choicesList;
  choicesList = Elem_List1::Create(choicesArea, params);
  if (choicesList) choicesList->x = 38, choicesList->y = 32;
  if (caption) {
    caption->SetText(s.caption.c_str());
    caption->FitToText();
    caption->colour = listOpen ? kCaptionOpen : kCaptionClosed;
  }
  if (old) old->Remove();
}

// Makes one row from the owner's settings, or none when the key or index is out of range. The
// current choice gets a mark behind its text in both states, but a colour of its own only while
// the list is closed.
Element* FE_GfxSetup::ListParams::CreateItem(Elem_List1* l, float x, float y, float w, float h,
                                             int32_t index) {
  if (!owner) return nullptr;
  auto it = owner->settings.find(key);
  if (it == owner->settings.end() || index < 0 || size_t(index) >= it->second.choices.size()) return nullptr;
  const bool current = index == it->second.current;
  std::string text = it->second.choices[size_t(index)];
  if (current) text += " ${FChen}";
  const bool open = owner->listOpen != 0;
  return FE_AddListText(l, x, y, w, h, text.c_str(),
                        open      ? kItemColour
                        : current ? kCurrentClosed
                                  : kOtherClosed,
                        open ? 0xFFFFFFFFu : kHighlightClosed, 33, kAlignLeft | kAlignMiddle);
}

void FE_GfxSetup::OnFocusGained(Element* oldFocus, Element* newFocus, int pad) {
  // Moving through the menu previews the setting under the focus. List rows have ids from 100 up
  // and so do not cause a rebuild.
  if (newFocus && newFocus != this && newFocus->id >= 1 && newFocus->id <= 11) ShowChoices(newFocus->id - 1);
  Dialog::OnFocusGained(oldFocus, newFocus, pad);
}

// `listOpen` has to be 0 before ShowChoices, which picks the colours by it. The focus then returns
// to the menu item the list was opened from.
void FE_GfxSetup::CloseList() {
  listOpen = 0;
  ShowChoices(openSetting - 1);
  if (Element* item = FindById(openSetting, firstChild)) SetFocus(item, context->controller, -1);
}

// The choice is a position in the sorted set, so the set is walked to it. A position past the end
// gives 800, the same default as in ReadSettings.
int32_t FE_GfxSetup::ChosenWindowWidth() const {
  auto it = settings.find(kWindowSize);
  const int32_t i = it == settings.end() ? 0 : it->second.current;
  auto w = windowWidths.begin();
  for (int32_t n = 0; n < i && w != windowWidths.end(); ++n) ++w;
  return w == windowWidths.end() ? 800 : *w;
}

// Counts the choice down over the available types. With types 0, 2, 4 and 8, choice 2 passes 0 and
// 2 and stops at 4. A choice beyond the last type gives 0, no anti-aliasing.
int32_t FE_GfxSetup::AntiAliasType(int32_t choice) const {
  for (int t = 0; t < kMultisampleTypes && size_t(t) < multisampleLevels.size(); ++t) {
    if (multisampleLevels[size_t(t)] <= 0) continue;
    if (choice-- == 0) return t;
  }
  return 0;
}

// Confirm opens the focused setting or, in an open list, takes the focused row. Back closes an
// open list without a change, and leaves the dialog when none is open.
void FE_GfxSetup::OnButtonDownEvent(ButtonID button, int pad) {
  const int32_t id = FE_FocusedId(this, pad);
  if (button == kButtonConfirm && !listOpen) {
    // The count test comes before any use of settings[...], which would otherwise add an empty
    // setting for an unknown key.
    if (id < 1 || id > 11 || !settings.count(id - 1)) return;
    PlaySound(0);
    openSetting = id;
    listOpen = 1;
    ShowChoices(id - 1);
    if (Element* row = choicesList ? choicesList->FindById(kListIdBase + settings[id - 1].current,
                                                           choicesList->firstChild)
                                   : nullptr)
      SetFocus(row, context->controller, -1);
  } else if (button == kButtonConfirm) {
    GfxSetting& s = settings[openSetting - 1];
    const int32_t row = id - kListIdBase;
    // Rejects a focus that is not on a row, such as no focus at all, where `id` is 0 and the row
    // would be -100.
    if (row < 0 || size_t(row) >= s.choices.size()) return;
    PlaySound(0);
    // `changed` is not cleared again, so choosing the old value once more still leads to a
    // restart.
    if (row != s.current) changed = 1;
    s.current = row;
    if (openSetting - 1 == kDisplayMode) {
      // The widths do not depend on the display mode, so the same index still names the same width
      // after the rebuild; only the heights shown differ.
      const int32_t keep = settings[kWindowSize].current;
      BuildWindowSizes();
      settings[kWindowSize].current = keep;
    }
    CloseList();
  } else if (button == kButtonBack && listOpen) {
    PlaySound(2);
    CloseList();
  } else if (button == kButtonBack) {
    PlaySound(2);
    if (changed) {
      // The file is written before the restart is requested, so the next start finds the new
      // settings.
      WriteConfig();
      DebugLog("FE_GfxSetup: the settings changed; the game starts again\n");
      g_RestartGame = true;
      g_QuitGame = true;
    }
    FE_StartMenu::Create(FE_Root(this));
    Remove();
  }
}

// After a failed read the first update opens the start menu and returns false.
bool FE_GfxSetup::OnUpdate(float) {
  if (!readFailed) return true;
  FE_StartMenu::Create(FE_Root(this));
  return false;
}

bool FE_GfxSetup::WriteConfig() {
  // One edit of the whole file, written at once: the restart never reads a
  // half-updated section.
  std::string text;
  // A missing file is fine, as the edits then start from an empty text. A file that exists but
  // cannot be read stops the write, which would otherwise replace its contents with this section
  // alone.
  if (platform::FileExists(settingsFile) && !platform::ReadWholeFile(settingsFile, &text)) {
    DebugLog("FE_GfxSetup: %s cannot be read; not written\n", platform::ResolvePath(settingsFile).c_str());
    return false;
  }
  // Changes the text in memory only; the file itself is replaced once, at the end.
  auto set = [&](const char* key, int32_t value) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", value);
    platform::EditProfileText(&text, kSection, key, number);
  };
  const int32_t display = settings[kDisplayMode].current;
  set("FullScreen", display == 0 ? 1 : 0);
  // In full screen "WideWindow" keeps its old value, so the file still holds the last window
  // shape.
  if (display != 0) set("WideWindow", display == 1 ? 1 : 0);
  const int32_t mode = settings[kResolution].current;
  if (mode >= 0 && size_t(mode) < displayModes.size()) {
    set("Xres", displayModes[size_t(mode)].width);
    set("Yres", displayModes[size_t(mode)].height);
    set("ColorMode", displayModes[size_t(mode)].format);
  }
  set("WinXres", ChosenWindowWidth());
  set("TexRes", settings[kTextures].current);
  set("ViewDist", settings[kViewDistance].current);
  set("EnvMode", settings[kEnvironment].current);
  set("GrassDetail", settings[kGrass].current);
  set("AntiAlias", AntiAliasType(settings[kAntiAlias].current));
  set("MotionBlur", settings[kMotionBlur].current);
  set("ShadowMapSize", kShadowSizes[std::clamp(settings[kShadows].current, 0, 2)]);
  if (!platform::WriteFileAtomically(settingsFile, text)) {
    DebugLog("FE_GfxSetup: %s could not be written\n", platform::ResolvePath(settingsFile).c_str());
    return false;
  }
  DebugLog("FE_GfxSetup: %s written\n", platform::ResolvePath(settingsFile).c_str());
  return true;
}
