#include "frontend/dialogs/fe_screens.h"

#include "frame/debug_log.h"
#include "frame/winmain.h"
#include "frontend/dialogs/fe_background.h"
#include "frontend/dialogs/fe_requester.h"
#include "gui/gui_context.h"

using namespace QorGui;

std::vector<std::string>& FE_OpenedScreens() {
  static std::vector<std::string> opened;
  return opened;
}

FE_PlainScreen::FE_PlainScreen(Element* root, const char* screenName, const char* title)
    : Dialog(root, root->context), name(screenName) {
  FE_BackGround::Params background;
  background.title = title;
  FE_BackGround::Create(this, background);
  SetFocus(this, context->controller, -1);
  FE_OpenedScreens().emplace_back(name);
  DebugLog("%s: opened\n", name);
}

// ---- Start menu ----------------------------------------------------------------------

namespace {

// The start menu offers two of its entries until its screen is built: the
// music manager (which has no screen yet either) and quit.
constexpr const char* kStartMenuItems[] = {"[780]", "[845]"};
constexpr int kStartMenuCount = int(sizeof kStartMenuItems / sizeof kStartMenuItems[0]);

class StartMenuChoice : public FE_Requester1::Dlg_Params {
 public:
  void OnAction(int result, Element* owner) override {
    if (result == kStartMenuCount) {
      DebugLog("FE_StartMenu: quit\n");
      g_QuitGame = true;
      return;
    }
    // The other entry's screen is not built yet: the menu comes back.
    DebugLog("FE_StartMenu: entry %d has no screen yet\n", result);
    Element* root = owner->context->firstRoot;
    owner->Remove();
    FE_StartMenu::Create(root);
  }
  Dlg_Params* Clone() const override { return new StartMenuChoice(*this); }
};

}  // namespace

FE_StartMenu* FE_StartMenu::Create(Element* root) {
  return root ? new FE_StartMenu(root) : nullptr;
}

FE_StartMenu::FE_StartMenu(Element* root) : FE_PlainScreen(root, "FE_StartMenu", "[1]") {
  StartMenuChoice choice;
  choice.texts[0] = "";
  for (int i = 0; i < kStartMenuCount; ++i) choice.texts[i + 1] = kStartMenuItems[i];
  choice.count = kStartMenuCount;
  choice.focusButton = 1;
  FE_Requester1::Create(choice, this);
}

// ---- Screens not built yet -------------------------------------------------------------

#define FE_PLAIN_SCREEN_DEFINITION(Class)    \
  Class* Class::Create(Element* root) {      \
    return root ? new Class(root) : nullptr; \
  }                                          \
  Class::Class(Element* root) : FE_PlainScreen(root, #Class, nullptr) {}

FE_PLAIN_SCREEN_DEFINITION(FE_MainDialog)
FE_PLAIN_SCREEN_DEFINITION(FE_CasesMain)
FE_PLAIN_SCREEN_DEFINITION(FE_EngineMenu1)
FE_PLAIN_SCREEN_DEFINITION(FE_WaitSave)
FE_PLAIN_SCREEN_DEFINITION(FE_SpielZiel)
FE_PLAIN_SCREEN_DEFINITION(FE_RaceResults)
FE_PLAIN_SCREEN_DEFINITION(FE_SignedOut)
FE_PLAIN_SCREEN_DEFINITION(FE_InitialScreen)
#undef FE_PLAIN_SCREEN_DEFINITION

FE_Loading1* FE_Loading1::Create(Element* root) {
  return root ? new FE_Loading1(root) : nullptr;
}

FE_Loading1::FE_Loading1(Element* root) : FE_PlainScreen(root, "FE_Loading1", nullptr) {
  id = kLoadingScreenId;
}

void FE_Loading1::OnNotify(int) {
  DebugLog("FE_Loading1: the race is ready\n");
  Remove();
}
