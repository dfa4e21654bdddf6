#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gui/controller_pc.h"
#include "gui/element.h"
#include "gui/elements.h"
#include "platform/gfx/types.h"

class FE_BackGround;
namespace QorGui {
class Elem_Text;
class Elem_Image;
}  // namespace QorGui

// The graphics settings of the start menu: ten settings read from
// "Config.ini" with their choices (the display's modes, the multisample
// levels of the adapter, texts from "SetUp_Loka.ini" in the language's
// section). Leaving after a change writes "Config.ini" and restarts the
// program with the new settings.
class FE_GfxSetup : public QorGui::Dialog {
 public:
  struct GfxSetting {
    std::string caption;
    std::vector<std::string> choices;
    int32_t current = 0;
  };
  struct DisplayModeEntry {
    std::string text;  // "%dx%d  (%s)"
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 0;  // a Direct3D format number
  };
  // The settings by key (there is no key 5).
  enum : int32_t {
    kDisplayMode = 0,
    kResolution = 1,
    kWindowSize = 2,
    kTextures = 3,
    kViewDistance = 4,
    kEnvironment = 6,
    kGrass = 7,
    kAntiAlias = 8,
    kMotionBlur = 9,
    kShadows = 10,
  };
  static constexpr int kMaxDisplayModes = 96;
  static constexpr int kMultisampleTypes = 17;
  static constexpr int32_t kListIdBase = 100;

  class ListParams : public QorGui::Elem_List1::Dlg_Params {
   public:
    QorGui::Element* CreateItem(QorGui::Elem_List1* list, float x, float y, float w, float h,
                                int32_t index) override;
    FE_GfxSetup* owner = nullptr;
    int32_t key = 0;
  };

  static FE_GfxSetup* Create(QorGui::Element* root);

  // The key's text of the language section, "???" when it is missing.
  std::string ReadText(const char* key) const;
  bool ReadSettings();
  bool EnumDisplayModes();
  void BuildWindowSizes();
  // Shows the choices of the setting; open while the player chooses in them.
  void ShowChoices(int32_t key);
  // Writes the chosen settings into section "Resolution" of "Config.ini";
  // false when the file could not be written (it is then as it was).
  bool WriteConfig();
  // The aspect name of a mode: "16:9", "16:10", "4:3", "5:4", else "16:%.1f".
  static std::string AspectName(int32_t width, int32_t height);

  bool OnUpdate(float seconds) override;
  void OnButtonDownEvent(QorGui::ButtonID button, int pad) override;
  void OnFocusGained(QorGui::Element* oldFocus, QorGui::Element* newFocus, int pad) override;

  FE_BackGround* background = nullptr;
  QorGui::Elem_Text* caption = nullptr;
  QorGui::Elem_Image* choicesArea = nullptr;
  QorGui::Elem_List1* choicesList = nullptr;
  int32_t listOpen = 0;
  int32_t openSetting = 1;  // item id (key + 1)
  std::string languageSection;
  std::string textFile;
  std::string settingsFile;
  std::map<int32_t, GfxSetting> settings;
  std::set<int32_t> windowWidths;
  std::vector<DisplayModeEntry> displayModes;
  std::vector<int32_t> multisampleLevels;
  platform::gfx::D3DCAPS9 deviceCaps{};
  int32_t desktopMode = 0;  // index of the desktop's mode in displayModes
  uint8_t readFailed = 0;
  uint8_t changed = 0;

 private:
  explicit FE_GfxSetup(QorGui::Element* root);
  void CloseList();
  // The window width of the current window-size choice.
  int32_t ChosenWindowWidth() const;
  // The multisample type of an anti-alias choice.
  int32_t AntiAliasType(int32_t choice) const;
};
