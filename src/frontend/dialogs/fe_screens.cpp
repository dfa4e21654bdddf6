#include "frontend/dialogs/fe_screens.h"

#include "frame/debug_log.h"
#include "frontend/dialogs/fe_background.h"
#include "frontend/fe_interface.h"
#include "state/race_setup.h"

using namespace QorGui;

std::vector<std::string>& FE_OpenedScreens() {
  static std::vector<std::string> opened;
  return opened;
}

void FE_NoteScreen(const char* name) {
  FE_OpenedScreens().emplace_back(name);
  DebugLog("%s: opened\n", name);
}

namespace {

Element* StartMenu(Element* root) {
  return FE_StartMenu::Create(root);
}
Element* CaseMenu(Element* root) {
  return FE_CasesMain::Create(root);
}
Element* CaseMenuSaved(Element* root) {
  Element* menu = FE_CasesMain::Create(root);
  FE_Saving1::Create(menu);
  return menu;
}

}  // namespace

FE_PlainScreen::FE_PlainScreen(Element* root, const char* screenName, const char* title, Reopen backTo)
    : Dialog(root, root->context), name(screenName), back(backTo) {
  FE_NoteScreen(name);
  FE_BackGround::Params background;
  background.title = title;
  FE_BackGround::Create(this, background);
  SetFocus(this, context->controller, -1);
}

void FE_PlainScreen::OnButtonDownEvent(ButtonID button, int) {
  if (button != kButtonConfirm && button != kButtonBack) return;
  PlaySound(button == kButtonConfirm ? 0 : 2);
  if (back) back(context->firstRoot);
  Remove();
}

#define FE_PLAIN_SCREEN_DEFINITION(Class, title, backTo) \
  Class* Class::Create(Element* root) {                  \
    return root ? new Class(root) : nullptr;             \
  }                                                      \
  Class::Class(Element* root) : FE_PlainScreen(root, #Class, title, backTo) {}

FE_PLAIN_SCREEN_DEFINITION(FE_MusicManager, "[780]", StartMenu)
FE_PLAIN_SCREEN_DEFINITION(FE_CaseSel1, "[260]", CaseMenu)
FE_PLAIN_SCREEN_DEFINITION(FE_MissCheat, nullptr, CaseMenu)
FE_PLAIN_SCREEN_DEFINITION(FE_CaseDone, nullptr, CaseMenuSaved)
#undef FE_PLAIN_SCREEN_DEFINITION
