#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "frontend/dialogs/fe_requester.h"
#include "gui/element.h"

class FE_BackGround;
class FE_Interface;
namespace QorGui {
class Elem_Text;
}

// The spine of the menus: the start menu, the main menu and the case menu,
// each a column of items built by FE_BuildMenu from a constant table, and
// the language choice. A confirmed item plays the click sound, creates the
// next dialog under the root screen and removes the current one; "back"
// creates the parent menu anew.

// The fonts and colours of the menus.
namespace fe_style {
constexpr const char* kFont = "Fonts\\VecFont.vtf";
constexpr const char* kBoldFont = "Fonts\\VecFont_B.vtf";
constexpr uint32_t kItemColour = 0xFFCEA42Fu;  // a choice
constexpr uint32_t kInfoColour = 0xFFC0C0C0u;  // a message or a value
constexpr uint32_t kTitleColour = 0xFFC08040u;
}  // namespace fe_style

// The front end and the root screen an element is under.
FE_Interface& FE_Get();
QorGui::Element* FE_Root(QorGui::Element* element);

// The dialog's standard background with its title (null for none).
FE_BackGround* FE_AddBackground(QorGui::Element* dialog, const char* title, bool forceBackdrop = false);

// A choice: a focusable text centred on (x, y), 42 high, with the focus
// highlight.
QorGui::Elem_Text* FE_AddChoice(QorGui::Element* parent, float x, float y, const char* text, int32_t id);

// Whether the named profile has a file the chunk reader opens.
bool FE_ProfileFileExists(const char* name);

// A question under `owner` with its buttons, the one numbered `focus`
// taking the focus; FE_AskYesNo asks with "[16]" and "[17]", focus on no.
void FE_Ask(FE_Requester1::Dlg_Params& ask, const std::string& message,
            std::initializer_list<const char*> buttons, int32_t focus, QorGui::Element* owner);
void FE_AskYesNo(FE_Requester1::Dlg_Params& ask, const std::string& message, QorGui::Element* owner);

struct FE_MenuItem {
  const char* text;  // a data-set reference "[n]"
  int32_t id;        // the id of the item's text element
  float spacing;     // the vertical step after the item, before scaling
};

// The items as focusable texts from y offset + 180 down, centred on x 853;
// with a focus index of 0 or more that row's item takes the focus.
void FE_BuildMenu(int count, float yOffset, QorGui::Element* dialog, const FE_MenuItem* table,
                  int focusIndex);

// The absolute value in decimal with a point after every group of three
// digits from the right: 1234567 gives "1.234.567". Returns the buffer.
char* FormatGroupedNumber(char* buffer, size_t size, int64_t number);

// A data-set text with the player's name where it says "%s" (the first one;
// "%%" reads as "%"). The text is never used as a format, so a name such as
// "%n%s" shows as it is.
std::string FE_TextWithName(const char* text, const char* name);

// The profile name offered for a new profile: the user's login name, else
// the computer's name, else data-set text 25; at most 12 characters.
std::string FE_DefaultProfileName();

// The id of the element that has the focus of the controller slot `pad`
// (0 when none).
int32_t FE_FocusedId(QorGui::Element* dialog, int pad);

class FE_StartMenu : public QorGui::Dialog {
 public:
  static FE_StartMenu* Create(QorGui::Element* root);
  void OnButtonDownEvent(QorGui::ButtonID button, int pad) override;

 private:
  explicit FE_StartMenu(QorGui::Element* root);
};

class FE_MainDialog : public QorGui::Dialog {
 public:
  static FE_MainDialog* Create(QorGui::Element* root);
  void OnButtonDownEvent(QorGui::ButtonID button, int pad) override;

 private:
  explicit FE_MainDialog(QorGui::Element* root);
};

class FE_CasesMain : public QorGui::Dialog {
 public:
  static FE_CasesMain* Create(QorGui::Element* root);
  void OnButtonDownEvent(QorGui::ButtonID button, int pad) override;

 private:
  explicit FE_CasesMain(QorGui::Element* root);
};

// The language choice: German, English, French; confirm takes the focused
// one, back keeps the old; both write "Global.opt" and return to the start
// menu.
class FE_Language : public QorGui::Dialog {
 public:
  static FE_Language* Create(QorGui::Element* root);
  void OnButtonDownEvent(QorGui::ButtonID button, int pad) override;

 private:
  explicit FE_Language(QorGui::Element* root);
};
