// The screens behind the menus driven as a player drives them: the option
// lists, the controls with a binding captured through the real input poll,
// the graphics setup on an adapter with chosen modes, the car choice and the
// track and location choice, frame after frame of the front end's loop.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "audio/volumes.h"
#include "frame/ctrl_mappings.h"
#include "frame/debug_log.h"
#include "frame/input.h"
#include "frontend/dialogs/fe_animators.h"
#include "frontend_fixture.h"
#include "gui/gui_fixture.h"
#include "platform/gfx/direct3d.h"
#include "platform/input/keys.h"
#include "platform/input/scripted_input.h"
#include "render/renderer.h"

namespace {

using namespace fe_fixture;
using platform::input::ScriptedInputSystem;
using QorGui::ButtonID;
using QorGui::Elem_Image;
using QorGui::Elem_Text;
using QorGui::kButtonBack;
using QorGui::kButtonConfirm;
using QorGui::kButtonDown;
using QorGui::kButtonLeft;
using QorGui::kButtonRight;
using QorGui::kButtonUp;

// Tracks 1..7: 1 and 2 (locked) of scene 1, 3 of scene 2, sprints 4 (kind 1)
// and 5 (kind 2) of scene 1, 6 hidden by row 12, 7 not existing; track 4
// allows car 3 only. Locations 1..5 of areas 1 and 2 on routes 1..5: 2
// locked, 3 listed last, 4 a collectable (never listed), 5 allows car 3
// only. Scene names in
// row 5 of table 15, the second as a text reference.
DsFile OptionDataSet() {
  DsFile f = TestDataSet();
  f.tables.erase(std::remove_if(f.tables.begin(), f.tables.end(),
                                [](const DsTable& t) {
                                  return t.id == kTracksTable || t.id == kLocationsTable ||
                                         t.id == kCarsTable;
                                }),
                 f.tables.end());
  for (DsTable& t : f.tables)
    if (t.id == kCasesTable) t.rows.push_back(Ints(20, {0, 0, 1, 0}));  // case 2 starts at location 1
  f.tables.push_back(
      Table(kCarsTable, {Ints(1, {0, 1, 1, 1}), Ints(4, {0, 50, 60, 40}), Ints(5, {0, 1, 0, 1}),
                         Ints(6, {0, 0, 1, 0}), Ints(7, {0, 1, 1, 2}),
                         Texts(3, {"", "Coupe", "Hauler", "Van"}), Texts(52, {"", "Sport", "Sport", "van"}),
                         Texts(53, {"", "Cars\\coupe.tga", "Cars\\hauler.tga", "van.tga"})}));
  f.tables.push_back(
      Table(kTracksTable,
            {Ints(1, {0, 1, 1, 1, 1, 1, 1, 0}), Ints(2, {0, 1, 1, 2, 1, 1, 1, 1}),
             Texts(4, {"", "T1", "T2", "T3", "T4", "T5", "T6", "T7"}), Ints(6, {0, 1, 0, 1, 1, 1, 1, 1}),
             Ints(12, {0, 0, 0, 0, 0, 0, 1, 0}), Ints(14, {0, 0, 2, 0, 0, 0, 0, 0}),
             Ints(15, {0, 0, 0, 0, 1, 2, 0, 0}), Texts(26, {"", "", "", "", "3", "", "", ""})}));
  f.tables.push_back(Table(
      kLocationsTable, {Ints(1, {0, 1, 1, 1, 1, 1}), Ints(2, {0, 1, 1, 1, 1, 2}), Ints(3, {0, 1, 2, 3, 4, 5}),
                        Texts(4, {"", "L1", "L2", "L3", "L4", "L5"}), Ints(6, {0, 1, 0, 1, 1, 1}),
                        Ints(14, {0, 0, 2, 0, 0, 0}), Ints(27, {0, 0, 0, 1, 0, 0}),
                        Ints(28, {0, 0, 0, 0, 3, 0}), Texts(29, {"", "", "", "", "", "3"})}));
  f.tables.push_back(Table(15, {Texts(2, {"", "Harbour", "Town"}), Texts(5, {"", "Highway", "[260]"})}));
  return f;
}

// Every resource the screens ask for, passed on to the real manager: the
// menu sounds they play show in it.
class ResourceLog : public QorGui::IResourceManager {
 public:
  QorGui::Resource* GetResource(const char* path, const char* extension) override {
    requested.emplace_back(path ? path : "");
    return real ? real->GetResource(path, extension) : nullptr;
  }
  int Count(const std::string& path) const {
    return int(std::count(requested.begin(), requested.end(), path));
  }
  QorGui::IResourceManager* real = nullptr;
  std::vector<std::string> requested;
};

constexpr const char* kScrollSound = "Sounds\\MenuScroll.wav";

class OptionMenusTest : public FrontEndTest {
 protected:
  OptionMenusTest() : prevClock_(&platform::GetClock()) {
    clock_.now = 1000;
    clock_.limitMs = 600000;  // a capture that never ends
    clock_.onLimit = [] { g_QuitGame = true; };
    game_.Write("FrontEnd2/FrontEnd.ds", testsupport::WriteDataSet(OptionDataSet()).str());
    testsupport::TgaImage img;
    img.width = img.height = 2;
    img.argb.assign(4, 0xFFFFFFFFu);
    for (const char* f : {"CarImages/coupe.tga", "CarImages/hauler.tga", "CarImages/van.tga",
                          "Animations/SceneSel_BAB_BG.tga", "Animations/SceneSel_City_BG.tga"})
      game_.Write(std::string("FrontEnd2/") + f, testsupport::BuildTga(img));
    platform::SetClock(&clock_);
    platform::input::InstallInputSystem(&input_);
    Make();
    log_.real = fe_->resources;
    fe_->context->resourceManager = &log_;
  }
  ~OptionMenusTest() override {
    if (fe_) fe_->context->resourceManager = fe_->resources;
    Drop();  // its pictures go before the device
    ReleaseInput();
    platform::input::InstallInputSystem(nullptr);
    platform::SetClock(prevClock_);
    delete Direct3DObject;
    Direct3DObject = nullptr;
  }

  // The keyboard, then pads (the first `forceFeedback`); InitInput and the
  // polls that assign the ports.
  void StartInput(int pads, bool forceFeedback = false) {
    input_.AddKeyboard();
    for (int i = 0; i < pads; ++i) {
      ScriptedInputSystem::ControllerSpec spec;
      spec.name = i == 0 ? "Pad One" : "Pad Two";
      spec.forceFeedback = forceFeedback && i == 0;
      pads_.push_back(input_.AddController(spec));
    }
    ASSERT_TRUE(InitInput());
    PollInput(false);
    PollInput(false);
  }

  // Frames of 20 ms.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      fe_->frameReference = platform::TimeGetTime();
      clock_.now += 20;
      fe_->Frame();
    }
  }
  void Press(ButtonID button, int port = 1) { PressButton(fe_->controller, button, port); }
  QorGui::Element* Focused(int slot = 0) const { return fe_->controller->focus[slot]; }
  int32_t FocusedId(int slot = 0) const { return Focused(slot) ? Focused(slot)->id : -1; }
  // Moves the shared focus down (or with `step`) to the element with `id`.
  void FocusOn(int32_t id, ButtonID step = kButtonDown) {
    for (int i = 0; i < 40 && FocusedId() != id; ++i) Press(step);
    ASSERT_EQ(FocusedId(), id);
  }
  static std::string TextOf(const QorGui::Element* e) {
    auto* t = dynamic_cast<const Elem_Text*>(e);
    return t && t->text ? t->text : "";
  }
  // The text beside the focused option row's name.
  std::string ShownValue() const { return Focused() ? TextOf(Focused()->nextSibling) : ""; }
  std::vector<std::string> Opened() const { return FE_OpenedScreens(); }
  bool IsOpen(const char* screen) const {
    const auto& o = FE_OpenedScreens();
    return std::find(o.begin(), o.end(), screen) != o.end();
  }
  std::string MappingsFile() const { return DataFile("CtrlMappings.ini"); }

  gui_fixture::NullDeviceScope device_;
  testsupport::ScriptClock clock_;
  platform::Clock* prevClock_;
  ScriptedInputSystem input_;
  std::vector<int> pads_;
  ResourceLog log_;
};

// ---- Option lists ----------------------------------------------------------------------------

TEST_F(OptionMenusTest, LapsWrapAndTheRaceKindGreysThem) {
  fe_->profile.SetRaceOption(kRaceOptionLaps, 30);
  fe_->profile.SetRaceOption(3, 0);
  FE_RaceOptions* options = FE_RaceOptions::Create(fe_->root);
  EXPECT_EQ(FocusedId(), 1);
  FocusOn(5);  // laps
  Press(kButtonRight);
  EXPECT_EQ(fe_->profile.RaceOption(kRaceOptionLaps), 1);
  EXPECT_EQ(ShownValue(), "1");
  Press(kButtonLeft);
  EXPECT_EQ(ShownValue(), "30");
  // Both texts of the focused row are lit, and only those.
  EXPECT_TRUE(options->rowElements[4].value->flags & QorGui::kFlagFocused);
  FocusOn(4, kButtonUp);
  EXPECT_FALSE(options->rowElements[4].value->flags & QorGui::kFlagFocused);
  EXPECT_TRUE(options->rowElements[3].value->flags & QorGui::kFlagFocused);

  // The sprint kind greys the laps at once: the focus skips them, the value
  // stays; the circuit gives them back.
  Press(kButtonRight);
  EXPECT_EQ(options->rowElements[4].name->colour, 0xFF606060u);
  EXPECT_EQ(options->rowElements[4].value->colour, 0xFF606060u);
  Press(kButtonDown);
  EXPECT_EQ(FocusedId(), 6);
  EXPECT_EQ(fe_->profile.RaceOption(kRaceOptionLaps), 30);
  FocusOn(4, kButtonUp);
  Press(kButtonLeft);
  EXPECT_EQ(options->rowElements[4].name->colour, 0xFFCEA42Fu);
  Press(kButtonDown);
  EXPECT_EQ(FocusedId(), 5);

  // Confirm goes on to the tracks; back from them returns here.
  Press(kButtonConfirm);
  ASSERT_EQ(All<FE_TrackSel1>(fe_->root).size(), 1u);
  Press(kButtonBack);
  EXPECT_EQ(All<FE_RaceOptions>(fe_->root).size(), 1u);
}

TEST_F(OptionMenusTest, VolumesStopAtTheirEndsSilentlyButTakeEffect) {
  FE_GameOptions* options = FE_GameOptions::Create(fe_->root, nullptr);
  ASSERT_EQ(options->rowCount, 14);
  FocusOn(11);  // effects volume
  struct Case {
    int32_t stored;
    ButtonID button;
    int32_t expected;
    bool scrolls;
  };
  const Case cases[] = {
      {100, kButtonRight, 100, false}, {0, kButtonLeft, 0, false},      {50, kButtonRight, 51, true},
      {150, kButtonLeft, 99, true},    {150, kButtonRight, 100, false}, {-7, kButtonRight, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    fe_->profile.SetGameOption(kGameOptionEffectsVolume, c.stored);
    EffectsVolume = -1;  // the change callback applies the volumes every time
    const int scrolls = log_.Count(kScrollSound);
    Press(c.button);
    EXPECT_EQ(fe_->profile.GameOption(kGameOptionEffectsVolume), c.expected);
    EXPECT_EQ(ShownValue(), std::to_string(c.expected));
    EXPECT_EQ(log_.Count(kScrollSound) - scrolls, c.scrolls ? 1 : 0);
    EXPECT_FLOAT_EQ(EffectsVolume, float(c.expected) * 0.01f);
  }
}

TEST_F(OptionMenusTest, AValueOutsideItsRangeShowsTheNearestEnd) {
  struct Case {
    int32_t raceOption;
    int32_t stored;
    const char* shown;
    const char* afterRight;
  };
  const Case cases[] = {
      {7, 9, "en608", "en606"},   // strength: above the texts, wraps on from the last
      {7, -3, "en606", "en607"},  // below them
      {4, 99, "30", "1"},         // laps
      {5, 0, "1", "2"},           // opponents
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    fe_->profile.SetRaceOption(c.raceOption, c.stored);
    FE_RaceOptions* options = FE_RaceOptions::Create(fe_->root);
    int32_t row = 0;
    while (kRaceOptionRows[row].index != c.raceOption) ++row;
    EXPECT_EQ(TextOf(options->rowElements[size_t(row)].value), c.shown);
    FocusOn(row + 1);
    Press(kButtonRight);
    EXPECT_EQ(ShownValue(), c.afterRight);
    options->Remove();
  }
}

TEST_F(OptionMenusTest, GameOptionsCloseThroughTheOpenersCallback) {
  struct Reopen : FE_GameOptions::Dlg_Params {
    void OnOptionsClosed() override { ++closed; }
    int closed = 0;
  };
  for (ButtonID b : {kButtonConfirm, kButtonBack}) {
    Reopen reopen;
    FE_GameOptions::Create(fe_->root, &reopen);
    Press(b);
    EXPECT_EQ(reopen.closed, 1);
    EXPECT_TRUE(All<FE_GameOptions>(fe_->root).empty());
  }
  // The menus' callback opens their menu under the root they were given.
  FE_ReopenOnClose back(
      [](QorGui::Element* root) -> QorGui::Element* { return FE_MainDialog::Create(root); });
  back.Open(fe_->root);
  Press(kButtonBack);
  EXPECT_EQ(All<FE_MainDialog>(fe_->root).size(), 1u);
}

// ---- Controls --------------------------------------------------------------------------------

TEST_F(OptionMenusTest, EachDeviceOffersItsSettingsRows) {
  StartInput(2, true);
  struct Case {
    int32_t port;
    int32_t firstFocus;
    std::vector<int32_t> reachable;  // walking down from the first focus
  };
  const Case cases[] = {
      {0, 2, {2, 4}},        // the keyboard: no mode, no force feedback
      {1, 1, {1, 2, 3, 4}},  // a pad with force feedback
      {2, 1, {1, 2, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    for (auto* d : All<FE_ControlsConfig1>(fe_->root)) d->Remove();
    fe_->profile.SetRaceOption(kRaceOptionPlayerPort, c.port);
    FE_ControlsConfig1::Create(fe_->root);
    EXPECT_EQ(FocusedId(), c.port + 1);
    Press(kButtonConfirm);
    auto screens = All<FE_ControlsConfigPC>(fe_->root);
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0]->port, c.port);
    EXPECT_EQ(FocusedId(), c.firstFocus);
    Press(kButtonUp);
    EXPECT_EQ(FocusedId(), c.firstFocus);
    std::vector<int32_t> seen = {FocusedId()};
    for (int i = 0; i < 4; ++i) {
      Press(kButtonDown);
      if (FocusedId() == seen.back() || FocusedId() >= FE_ControlsConfigPC::kListIdBase) break;
      seen.push_back(FocusedId());
    }
    EXPECT_EQ(seen, c.reachable);
    // Down from the last row goes into the list, up comes back.
    EXPECT_EQ(FocusedId(), FE_ControlsConfigPC::kListIdBase);
    Press(kButtonUp);
    EXPECT_EQ(FocusedId(), 4);
    Press(kButtonBack);
  }
  EXPECT_FALSE(std::filesystem::exists(MappingsFile()));  // nothing changed, nothing written
}

TEST_F(OptionMenusTest, TheDeadZoneStopsAtItsEndsAndIsSavedOnLeaving) {
  StartInput(0);
  FE_ControlsConfig1::Create(fe_->root);
  Press(kButtonConfirm);
  FocusOn(4);
  for (auto [stored, button, expected] :
       {std::tuple{0, kButtonLeft, 0}, std::tuple{50, kButtonRight, 50}, std::tuple{20, kButtonRight, 21}}) {
    InputDevices[0].deadZone = stored;
    Press(button);
    EXPECT_EQ(InputDevices[0].deadZone, expected);
  }
  EXPECT_FALSE(std::filesystem::exists(MappingsFile()));  // stored only when the screen is left
  Press(kButtonBack);
  std::ifstream in(MappingsFile());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("DeadZone=21"), std::string::npos) << text.str();
  EXPECT_EQ(All<FE_ControlsConfig1>(fe_->root).size(), 1u);
  // Back from the port list counts only when it comes for the shared focus.
  All<FE_ControlsConfig1>(fe_->root)[0]->OnButtonDownEvent(kButtonBack, 2);
  EXPECT_EQ(All<FE_ControlsConfig1>(fe_->root).size(), 1u);
  Press(kButtonBack);
  EXPECT_EQ(All<FE_MainDialog>(fe_->root).size(), 1u);
}

TEST_F(OptionMenusTest, CapturingABindingNamesTheActionThatLostIt) {
  StartInput(1);
  fe_->profile.SetRaceOption(kRaceOptionPlayerPort, 1);
  FE_ControlsConfig1::Create(fe_->root);
  Press(kButtonConfirm);
  FE_ControlsConfigPC* pc = All<FE_ControlsConfigPC>(fe_->root)[0];
  ASSERT_EQ(pc->port, 1);
  // The pad's bindings of keyboard keys are marked.
  auto bindingText = [&](int row) { return TextOf(pc->list->items[size_t(row)]->lastChild); };
  EXPECT_EQ(bindingText(14), "${Tastchen} W");  // action 19 is on the key W
  FocusOn(4);
  Press(kButtonDown);
  ASSERT_EQ(FocusedId(), FE_ControlsConfigPC::kListIdBase);  // steering left
  Press(kButtonConfirm);
  auto requesters = All<FE_GiaReq1>(fe_->root);
  ASSERT_EQ(requesters.size(), 1u);
  EXPECT_EQ(TextOf(requesters[0]->message), "en855");

  // The next frame waits for the key: W, held after everything was
  // released, taken from action 19.
  const uint32_t start = clock_.now;
  clock_.script = [&](uint32_t t) {
    input_.SetKey(platform::input::kKeyW, t - start >= 200 && t - start < 400);
  };
  Frames(1);
  clock_.script = nullptr;
  requesters = All<FE_GiaReq1>(fe_->root);
  ASSERT_EQ(requesters.size(), 1u);
  EXPECT_EQ(TextOf(requesters[0]->message), "en856\nen1167");
  EXPECT_EQ(InputDevices[1].bindings[0].index, platform::input::kKeyW);
  EXPECT_EQ(InputDevices[1].bindings[19].type, kBindUnbound);
  EXPECT_EQ(bindingText(0), "W");
  EXPECT_EQ(bindingText(14), "---");
  // It shows for two seconds, then the list has the focus again.
  Frames(90);
  EXPECT_EQ(All<FE_GiaReq1>(fe_->root).size(), 1u);
  Frames(20);
  EXPECT_TRUE(All<FE_GiaReq1>(fe_->root).empty());
  EXPECT_EQ(FocusedId(), FE_ControlsConfigPC::kListIdBase);
  Press(kButtonBack);
  EXPECT_TRUE(std::filesystem::exists(MappingsFile()));
}

TEST_F(OptionMenusTest, ClosingTheGameDuringACaptureBindsAndShowsNothing) {
  StartInput(1);
  fe_->profile.SetRaceOption(kRaceOptionPlayerPort, 1);
  FE_ControlsConfig1::Create(fe_->root);
  Press(kButtonConfirm);
  FE_ControlsConfigPC* pc = All<FE_ControlsConfigPC>(fe_->root)[0];
  FocusOn(4);
  Press(kButtonDown);
  Press(kButtonConfirm);
  const InputBinding before = InputDevices[1].bindings[0];
  // Action 19's key is held when the window closes.
  input_.SetKey(platform::input::kKeyW, true);
  clock_.script = [&](uint32_t t) {
    if (t > 5000) g_QuitGame = true;
  };
  Frames(1);
  clock_.script = nullptr;
  EXPECT_TRUE(All<FE_GiaReq1>(fe_->root).empty());
  EXPECT_EQ(InputDevices[1].bindings[0].index, before.index);
  EXPECT_EQ(InputDevices[1].bindings[19].type, kBindButton);
  EXPECT_EQ(TextOf(pc->list->items[14]->lastChild), "${Tastchen} W");
  for (Elem_Text* t : All<Elem_Text>(fe_->root))
    EXPECT_EQ(std::string(t->text ? t->text : "").find("en856"), std::string::npos);
}

TEST_F(OptionMenusTest, UnpluggingTheDeviceReturnsToThePortList) {
  StartInput(1);
  fe_->profile.SetRaceOption(kRaceOptionPlayerPort, 1);
  FE_ControlsConfig1::Create(fe_->root);
  Press(kButtonConfirm);
  FocusOn(4);
  Press(kButtonLeft);  // a change that is never saved
  input_.Unplug(pads_[0]);
  Frames(2);
  EXPECT_TRUE(All<FE_ControlsConfigPC>(fe_->root).empty());
  auto lists = All<FE_ControlsConfig1>(fe_->root);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0]->devicePresent[1], 0);
  EXPECT_EQ(TextOf(lists[0]->deviceNames[1]), "...");
  EXPECT_FALSE(std::filesystem::exists(MappingsFile()));
}

// ---- Graphics setup --------------------------------------------------------------------------

class GfxSetupTest : public OptionMenusTest {
 protected:
  GfxSetupTest() {
    g_RestartGame = false;
    Direct3DObject = platform::gfx::CreateNullDirect3D();
    auto* adapter = Direct3DObject->null_adapter();
    const platform::gfx::D3DFORMAT x8 = platform::gfx::D3DFMT_X8R8G8B8;
    adapter->modes = {{800, 600, 60, x8},   {1680, 1050, 60, x8}, {800, 600, 75, x8}, {1280, 1024, 60, x8},
                      {1920, 1080, 60, x8}, {400, 300, 60, x8},   {1152, 864, 60, x8}};
    adapter->desktop = {1920, 1080, 60, x8};
    // The null adapter has 2 and 4 samples.
    game_.Write(
        "SetUp_Loka.ini",
        "[English]\r\nIDC_DISPLAYMODE1=Display\r\nDisplayModeFullscreen=Full\r\nDisplayModeWinWide=Wide\r\n"
        "DisplayModeWinNormal=Normal\r\nIDC_STATIC10=Shadows\r\nShadowDetailHigh=High\r\nOff=Off\r\n"
        "[French]\r\nIDC_DISPLAYMODE1=Affichage\r\n");
  }
  ~GfxSetupTest() override { g_RestartGame = true; }
  void WriteConfig(const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(DataFile("Config.ini")).parent_path());
    std::ofstream(DataFile("Config.ini"), std::ios::binary) << text;
  }
  std::string ReadConfig() {
    std::ifstream in(DataFile("Config.ini"), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(GfxSetupTest, ChoicesComeFromTheAdapterTheSettingsAndTheTexts) {
  WriteConfig(
      "[Resolution]\r\nXres=1280\r\nYres=1024\r\nColorMode=22\r\nFullScreen=0\r\nWideWindow=1\r\nWinXres="
      "800\r\n"
      "AntiAlias=3\r\nShadowMapSize=3000\r\nTexRes=7\r\nGrassDetail=-2\r\n");
  FE_GfxSetup* setup = FE_GfxSetup::Create(fe_->root);
  ASSERT_FALSE(setup->readFailed);
  // Modes of one size at two refresh rates come once; too small ones not at
  // all; ordered by size; named by their aspect.
  std::vector<std::string> modes;
  for (const auto& m : setup->displayModes) modes.push_back(m.text);
  EXPECT_EQ(modes, (std::vector<std::string>{"800x600  (4:3)", "1152x864  (4:3)", "1280x1024  (5:4)",
                                             "1680x1050  (16:10)", "1920x1080  (16:9)"}));
  EXPECT_EQ(setup->desktopMode, 4);
  EXPECT_EQ(FE_GfxSetup::AspectName(1000, 400), "16:6.4");
  auto& s = setup->settings;
  EXPECT_EQ(s[FE_GfxSetup::kDisplayMode].current, 1);
  EXPECT_EQ(s[FE_GfxSetup::kResolution].current, 2);
  EXPECT_EQ(s[FE_GfxSetup::kAntiAlias].choices, (std::vector<std::string>{"Off", "2x", "4x"}));
  EXPECT_EQ(s[FE_GfxSetup::kAntiAlias].current, 1);  // 3 samples read as 2
  EXPECT_EQ(s[FE_GfxSetup::kShadows].current, 1);
  EXPECT_EQ(s[FE_GfxSetup::kShadows].choices[1], "High");
  EXPECT_EQ(s[FE_GfxSetup::kTextures].current, 2);  // beyond the choices: the last
  EXPECT_EQ(s[FE_GfxSetup::kGrass].current, 0);
  EXPECT_EQ(s[FE_GfxSetup::kTextures].caption, "???");  // not in the language's section
  EXPECT_EQ(s[FE_GfxSetup::kDisplayMode].caption, "Display");
  EXPECT_EQ(s.count(5), 0u);
  const auto& sizes = s[FE_GfxSetup::kWindowSize];
  EXPECT_EQ(sizes.choices[size_t(sizes.current)], "800x450");
  // The menu of the ten settings and the display mode's choices.
  EXPECT_EQ(FocusedId(), 1);
  ASSERT_NE(setup->choicesList, nullptr);
  EXPECT_EQ(setup->choicesList->count, 3);
  EXPECT_EQ(TextOf(setup->choicesList->items[1]), "Wide ${FChen}");
}

TEST_F(GfxSetupTest, ANormalWindowTurnsTheSizesToFourByThreeAndIsWrittenOnLeaving) {
  WriteConfig(
      "[Resolution]\r\nDeviceID=0x1\r\nFullScreen=0\r\nWideWindow=1\r\nWinXres=800\r\n"
      "AntiAlias=3\r\nShadowMapSize=3000\r\nXres=640\r\n");
  FE_GfxSetup* setup = FE_GfxSetup::Create(fe_->root);
  const int32_t sizeIndex = setup->settings[FE_GfxSetup::kWindowSize].current;
  Press(kButtonConfirm);  // the display mode's choices open on the current one
  EXPECT_EQ(setup->listOpen, 1);
  EXPECT_EQ(FocusedId(), FE_GfxSetup::kListIdBase + 1);
  Press(kButtonDown);
  Press(kButtonConfirm);
  EXPECT_EQ(setup->listOpen, 0);
  EXPECT_EQ(FocusedId(), 1);
  const auto& sizes = setup->settings[FE_GfxSetup::kWindowSize];
  EXPECT_EQ(sizes.current, sizeIndex);
  EXPECT_EQ(sizes.choices[size_t(sizes.current)], "800x600");
  // Back with a change writes the file once and asks for a restart; the
  // line names the file by the path it has.
  std::string log;
  DebugLogSetCapture([&log](std::string_view line) { log.append(line); });
  Press(kButtonBack);
  DebugLogSetCapture(nullptr);
  const std::string written = "FE_GfxSetup: " + DataFile("Config.ini") + " written\n";
  EXPECT_NE(log.find(written), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::is_regular_file(DataFile("Config.ini")));
  EXPECT_TRUE(g_RestartGame);
  EXPECT_TRUE(g_QuitGame);
  g_RestartGame = false;
  const std::string config = ReadConfig();
  for (const char* line : {"DeviceID=0x1", "FullScreen=0", "WideWindow=0", "WinXres=800", "AntiAlias=2",
                           "ShadowMapSize=3072", "Xres=800", "Yres=600", "ColorMode=22"})
    EXPECT_NE(config.find(std::string(line) + "\r\n"), std::string::npos) << line << "\n" << config;
  EXPECT_EQ(All<FE_StartMenu>(fe_->root).size(), 1u);
}

TEST_F(GfxSetupTest, LeavingWithoutAChangeWritesNothing) {
  const std::string config = "[Resolution]\r\nFullScreen=1\r\nAntiAlias=3\r\n";
  WriteConfig(config);
  FE_GfxSetup::Create(fe_->root);
  Press(kButtonConfirm);
  Press(kButtonConfirm);  // the same choice again
  Press(kButtonConfirm);
  Press(kButtonBack);  // the list closes unchanged
  Press(kButtonBack);
  EXPECT_FALSE(g_QuitGame);
  EXPECT_EQ(ReadConfig(), config);
  EXPECT_EQ(All<FE_StartMenu>(fe_->root).size(), 1u);
}

TEST_F(GfxSetupTest, WithoutTheAdapterItReturnsToTheStartMenu) {
  delete Direct3DObject;
  Direct3DObject = nullptr;
  FE_GfxSetup* setup = FE_GfxSetup::Create(fe_->root);
  EXPECT_TRUE(setup->readFailed);
  Frames(1);
  EXPECT_TRUE(All<FE_GfxSetup>(fe_->root).empty());
  EXPECT_EQ(All<FE_StartMenu>(fe_->root).size(), 1u);
}

// ---- Car choice ------------------------------------------------------------------------------

TEST_F(OptionMenusTest, ALockedCarCanBeLookedAtButNotTaken) {
  fe_->raceSetup.FrontEndMode = kFrontEndSingle;
  fe_->raceSetup.PlayerCar = 3;
  FE_CarSel1* sel = FE_CarSel1::Create(fe_->root, nullptr);
  // The current car's class and row come first.
  EXPECT_EQ(sel->currentCar, 3);
  EXPECT_EQ(TextOf(sel->classText), "van");
  ASSERT_NE(sel->leftArrow, nullptr);
  Press(kButtonLeft);
  EXPECT_EQ(log_.Count(kScrollSound), 1);
  EXPECT_EQ(FocusedId(), 1);
  EXPECT_EQ(TextOf(Focused()), "Coupe");
  EXPECT_EQ(TextOf(sel->classText), "Sport");
  Press(kButtonDown);
  EXPECT_EQ(sel->currentCar, 2);
  EXPECT_EQ(TextOf(Focused()), "Hauler ${Schloss}");
  EXPECT_EQ(Focused()->colour, 0xFF604020u);
  // Its picture fades in over the one before.
  auto* picture = dynamic_cast<Elem_Image*>(sel->frame->lastChild);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(ImageFile(picture), "hauler.tga");
  ASSERT_NE(picture->previousSibling, nullptr);
  EXPECT_EQ(ImageFile(static_cast<Elem_Image*>(picture->previousSibling)), "coupe.tga");
  Press(kButtonConfirm);
  EXPECT_FALSE(IsOpen("FE_Loading1"));
  Press(kButtonUp);
  Press(kButtonConfirm);
  EXPECT_TRUE(IsOpen("FE_Loading1"));
  EXPECT_EQ(fe_->raceSetup.PlayerCar, 1);
}

// In the career the chosen car decides which cases can start: the points
// where they start are marked for it before its mission loads.
TEST_F(OptionMenusTest, TheCareersCarChoiceMarksTheCaseStartsBeforeItsMissionLoads) {
  MissionsCasesData& career = *fe_->career;
  // Case 2 (cars 1 and 3 only) starts at location 1; it is released.
  fe_->dataSet.GetCellAt(kCasesTable, 4, 2).SetInt(1);
  career.CurrentCase = career.FindCase(kCareerCaseId);
  ASSERT_NE(career.Current(), nullptr);
  career.Current()->Car = -1;
  career.CurrentLocation = 1;
  career.BuildMapPoints();
  ASSERT_FALSE(career.MapPoints.empty());
  const auto start = [&] {
    for (const MapPoint& p : career.MapPoints)
      if (p.Location == 1) return int(p.Marked);
    return -1;
  };
  ASSERT_EQ(start(), 0) << "no car yet: the case takes none";
  static int markedAtLoad;
  markedAtLoad = -1;
  g_CareerHooks.loadMission = [](MissionsCasesData& c, bool) {
    for (const MapPoint& p : c.MapPoints)
      if (p.Location == 1) markedAtLoad = p.Marked;
  };
  fe_->raceSetup.FrontEndMode = kFrontEndCareer;
  fe_->raceSetup.PlayerCar = 1;
  FE_CarSel1::Create(fe_->root, nullptr);
  Press(kButtonConfirm);
  EXPECT_TRUE(IsOpen("FE_Loading1"));
  EXPECT_EQ(career.StartCarIndex, 1);
  EXPECT_EQ(career.Current()->Car, 1);
  EXPECT_EQ(markedAtLoad, 1);
  EXPECT_EQ(start(), 1);
}

// Back from the car choice goes to the screen before it: the difficulty of
// a case, the locations of the career, the tracks of a single race.
TEST_F(OptionMenusTest, BackFromTheCarChoiceReturnsToTheScreenBeforeIt) {
  struct Case {
    int32_t mode;
    const char* screen;
  };
  const Case cases[] = {
      {kFrontEndCase, "FE_CaseDiffi"}, {kFrontEndCareer, "FE_TargetSel1"}, {kFrontEndSingle, "FE_TrackSel1"}};
  fe_->career->CurrentCase = fe_->career->FindCase(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.screen);
    fe_->raceSetup.FrontEndMode = c.mode;
    FE_CarSel1::Create(fe_->root, nullptr);
    FE_OpenedScreens().clear();
    Press(kButtonBack);
    EXPECT_FALSE(IsOpen("FE_CarSel1"));
    ASSERT_FALSE(FE_OpenedScreens().empty());
    EXPECT_EQ(FE_OpenedScreens().front(), c.screen);
    while (fe_->root->firstChild) fe_->root->firstChild->Remove();
    Frames(1);
  }
}

TEST_F(OptionMenusTest, OneClassHasNoArrowsAndIgnoresLeftAndRight) {
  IdList sport;
  sport.Parse("1,2");
  FE_CarSel1* sel = FE_CarSel1::Create(fe_->root, &sport);
  EXPECT_EQ(sel->leftArrow, nullptr);
  EXPECT_EQ(sel->catalog.ClassCount(), 1);
  Press(kButtonRight);
  EXPECT_EQ(log_.Count(kScrollSound), 0);
  EXPECT_EQ(sel->catalog.currentClass, 0);
}

TEST_F(OptionMenusTest, SplitScreenStartsWhenEveryJoinedPlayerIsReady) {
  StartInput(2);
  fe_->raceSetup.FrontEndMode = kFrontEndSplit;
  FE_SplitCarSel* sel = FE_SplitCarSel::Create(fe_->root, nullptr);
  auto states = [&] {
    std::vector<int32_t> s;
    for (const auto& p : sel->players) s.push_back(p.state);
    return s;
  };
  EXPECT_EQ(states(), (std::vector<int32_t>{2, 2, 2, 1}));  // the fourth port has no device
  EXPECT_EQ(fe_->raceSetup.Cars[1].Name, "en25 2");
  Press(kButtonConfirm, 1);
  Press(kButtonConfirm, 2);
  EXPECT_EQ(states(), (std::vector<int32_t>{3, 3, 2, 1}));
  // The choice is stored in the profile as it is shown.
  EXPECT_EQ(fe_->profile.slots[kProfileSplitSelsSlot], 1);
  EXPECT_EQ(TextOf(sel->players[0].classCar), "Sport - Coupe");
  Press(kButtonRight, 1);
  EXPECT_EQ(TextOf(sel->players[0].classCar), "Van");  // class and car named alike
  EXPECT_EQ(fe_->profile.slots[kProfileSplitSelsSlot], 3);
  // Showing the car that shows already starts no new fade.
  Frames(30);
  QorGui::Element* frame = sel->players[0].frame;
  const QorGui::Element* shown = frame->lastChild;
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->firstAnimator, nullptr);
  sel->ShowCar(0);
  EXPECT_EQ(frame->lastChild, shown);
  EXPECT_EQ(frame->lastChild->firstAnimator, nullptr);

  // One of two ready: no start.
  Press(kButtonConfirm, 1);
  Frames(2);
  EXPECT_EQ(states(), (std::vector<int32_t>{4, 3, 2, 1}));
  EXPECT_FALSE(IsOpen("FE_Loading1"));
  // A pad that goes away takes its player out.
  input_.Unplug(pads_[1]);
  Frames(2);
  EXPECT_EQ(states(), (std::vector<int32_t>{4, 3, 1, 1}));
  input_.Replug(pads_[1]);
  Frames(2);
  EXPECT_EQ(states()[2], 2);
  // The second confirms: the race starts at once with both cars.
  Press(kButtonConfirm, 2);
  Frames(1);
  EXPECT_TRUE(IsOpen("FE_Loading1"));
  EXPECT_TRUE(All<FE_SplitCarSel>(fe_->root).empty());
  EXPECT_EQ(fe_->raceSetup.CarCount, 2);
  std::vector<int32_t> cars = {fe_->raceSetup.Cars[0].Car, fe_->raceSetup.Cars[1].Car};
  std::sort(cars.begin(), cars.end());
  EXPECT_EQ(cars, (std::vector<int32_t>{1, 3}));
}

TEST_F(OptionMenusTest, OnePlayerAloneNeverStarts) {
  StartInput(1);
  FE_SplitCarSel* sel = FE_SplitCarSel::Create(fe_->root, nullptr);
  Press(kButtonConfirm, 1);
  Press(kButtonConfirm, 1);
  Frames(3);
  EXPECT_EQ(sel->players[0].state, FE_SplitCarSel::kReady);
  EXPECT_FALSE(IsOpen("FE_Loading1"));
  // Back from a player who has not joined leaves for the tracks.
  Press(kButtonBack, 2);
  EXPECT_EQ(All<FE_TrackSel1>(fe_->root).size(), 1u);
}

TEST_F(OptionMenusTest, APlayerWithoutACarCannotBeReady) {
  StartInput(1);
  IdList lockedOnly;
  lockedOnly.Parse("2");  // the hauler, which is not released
  FE_SplitCarSel* sel = FE_SplitCarSel::Create(fe_->root, &lockedOnly);
  EXPECT_EQ(sel->catalogs[0].ClassCount(), 0);
  Press(kButtonConfirm, 1);
  Press(kButtonConfirm, 1);
  EXPECT_EQ(sel->players[0].state, FE_SplitCarSel::kChoosing);
  Press(kButtonRight, 1);  // no class to step to
  EXPECT_EQ(log_.Count(kScrollSound), 0);
}

// ---- Track and location choice ---------------------------------------------------------------

// The ids of the listed entries by group.
template <class Dialog>
std::vector<std::vector<int32_t>> Groups(const Dialog* d) {
  std::vector<std::vector<int32_t>> out;
  for (const SceneGroup& g : d->groups) {
    out.emplace_back();
    for (int32_t r = 0; r < g.count; ++r) out.back().push_back(d->entries[size_t(g.first + r)].id);
  }
  return out;
}

std::string Decoration(const QorGui::Element* frame) {
  return frame && frame->firstChild ? ImageFile(dynamic_cast<const Elem_Image*>(frame->firstChild)) : "";
}

TEST_F(OptionMenusTest, TheRaceKindChoosesCircuitsOrSprints) {
  struct Case {
    int32_t raceKind;
    std::vector<std::vector<int32_t>> groups;
  };
  const Case cases[] = {
      {0, {{1, 2}, {3}}},  // circuits by scene; the locked one after the other
      {1, {{4}, {5}}},     // sprints of two kinds are two groups
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raceKind);
    fe_->profile.SetRaceOption(3, c.raceKind);
    FE_TrackSel1* sel = FE_TrackSel1::Create(fe_->root);
    EXPECT_EQ(Groups(sel), c.groups);
    ASSERT_NE(sel->leftArrow, nullptr);
    EXPECT_EQ(Decoration(sel->frame), "SceneSel_BAB_BG.tga");
    for (int step = 1; step <= 3; ++step) {
      Press(kButtonRight);
      EXPECT_EQ(sel->currentGroup, step % 2);
      EXPECT_EQ(Decoration(sel->frame), step % 2 ? "SceneSel_City_BG.tga" : "SceneSel_BAB_BG.tga");
    }
    sel->Remove();
  }
}

TEST_F(OptionMenusTest, ALockedTrackIsListedButOnlyAReleasedOneIsTaken) {
  fe_->raceSetup.Track = 3;
  FE_TrackSel1* sel = FE_TrackSel1::Create(fe_->root);
  // It opens on the setup's track, named by its scene's reference.
  EXPECT_EQ(sel->currentGroup, 1);
  EXPECT_EQ(sel->currentTrack, 3);
  EXPECT_EQ(TextOf(sel->sceneText), "en260");
  Press(kButtonLeft);
  EXPECT_EQ(TextOf(sel->sceneText), "Highway");
  Press(kButtonDown);
  EXPECT_EQ(TextOf(Focused()), "T2 ${Schloss}");
  Press(kButtonConfirm);
  EXPECT_FALSE(IsOpen("FE_CarSel1"));
  Press(kButtonUp);
  fe_->raceSetup.FrontEndMode = kFrontEndSingle;
  Press(kButtonConfirm);
  EXPECT_TRUE(IsOpen("FE_CarSel1"));
  EXPECT_EQ(fe_->raceSetup.Track, 1);
  EXPECT_TRUE(fe_->raceSetup.AllowedCars.ids.empty());

  // A sprint in split screen: its cars only, for every player.
  fe_->profile.SetRaceOption(3, 1);
  fe_->raceSetup.FrontEndMode = kFrontEndSplit;
  FE_TrackSel1::Create(fe_->root);
  Press(kButtonConfirm);
  auto split = All<FE_SplitCarSel>(fe_->root);
  ASSERT_EQ(split.size(), 1u);
  EXPECT_EQ(fe_->raceSetup.AllowedCars.ids, std::vector<int32_t>{3});
  EXPECT_EQ(split[0]->catalogs[0].classes.size(), 1u);
  EXPECT_EQ(split[0]->catalogs[0].entries[0].id, 3);
}

TEST_F(OptionMenusTest, LocationsOfTheCareer) {
  fe_->raceSetup.FrontEndMode = kFrontEndCareer;
  fe_->career->CurrentLocation = 1;
  FE_TargetSel1* sel = FE_TargetSel1::Create(fe_->root);
  // The collectable is never listed; the change point comes last in its area.
  EXPECT_EQ(Groups(sel), (std::vector<std::vector<int32_t>>{{1, 2, 3}, {5}}));
  EXPECT_EQ(TextOf(sel->sceneText), "Highway");
  Press(kButtonDown);
  EXPECT_EQ(TextOf(Focused()), "L2 ${Schloss}");
  Press(kButtonConfirm);
  EXPECT_FALSE(IsOpen("FE_CarSel1"));
  Press(kButtonRight);
  EXPECT_EQ(TextOf(sel->sceneText), "en260");
  Press(kButtonConfirm);
  EXPECT_TRUE(IsOpen("FE_CarSel1"));
  EXPECT_EQ(fe_->career->CurrentLocation, 5);
  EXPECT_EQ(fe_->career->AllowedCars.ids, std::vector<int32_t>{3});
  auto cars = All<FE_CarSel1>(fe_->root);
  ASSERT_EQ(cars.size(), 1u);
  EXPECT_EQ(cars[0]->catalog.ClassCount(), 1);
  // Back from the car choice returns to the locations; back from them to
  // the case menu.
  Press(kButtonBack);
  Press(kButtonBack);
  EXPECT_EQ(All<FE_CasesMain>(fe_->root).size(), 1u);
}

}  // namespace
