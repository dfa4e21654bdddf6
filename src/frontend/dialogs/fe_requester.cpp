/*
 * Shows a notice or a question as a child of the element that opened it and passes the answer to
 * the opener's parameter object. The constructor chooses the layout by focusButton and keeps a
 * clone of the parameters. A button press runs through OnButtonDownEvent to Answer, which closes
 * the box before it calls the handler. FE_BadDisc reports a failed load and closes the loading
 * screen through NotifyLoadingScreen, which finds it by its id.
 */
#include "frontend/dialogs/fe_requester.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "frame/data/idataset.h"
#include "frame/debug_log.h"
#include "frontend/dialogs/fe_animators.h"
#include "frontend/dialogs/fe_background.h"
#include "frontend/dialogs/fe_screens.h"
#include "gui/elements.h"
#include "gui/gui_context.h"
#include "gui/text_layout.h"

using namespace QorGui;

namespace {

constexpr const char* kFont = "Fonts\\VecFont.vtf";
constexpr const char* kButtonFont = "Fonts\\VecFont_B.vtf";
constexpr uint32_t kMessageColour = 0xFFC0C0C0u;
constexpr uint32_t kChoiceColour = 0xFFCEA42Fu;
// Ports count from 1 to kPorts, so slot 0 is left out.
constexpr int kPorts = Controller_PC::kSlots - 1;

// Turns null into an empty text, so callers can test the first character. Without a data set a
// reference is shown as it stands.
const char* Resolve(GuiContext* context, const char* text) {
  if (!text) return "";
  return context && context->dataSet ? context->dataSet->GetTextRef(text) : text;
}

// A word-wrapping alignment also breaks at line feeds.
uint32_t MessageAlignment(uint32_t given, uint32_t fallback) {
  if (!given) return fallback;
  return given & kWordWrap ? given | kMultiLine : given;
}

}  // namespace

// ---- FE_Requester1 ----------------------------------------------------------------

FE_Requester1* FE_Requester1::Create(const Dlg_Params& params, Element* owner) {
  return owner ? new FE_Requester1(params, owner) : nullptr;
}

FE_Requester1::FE_Requester1(const Dlg_Params& p, Element* ownerElement)
    : Dialog(ownerElement, ownerElement->context), owner(ownerElement), params(nullptr) {
  background = CreateImage(this, 0, 0, 910, 700, "BGrounds\\Fleck.tga");
  CenterOnScreen(context, background);
  if (p.port > 0 && p.port <= kPorts)
    pad = p.port;
  else if (p.port > kPorts)
    DebugLog("FE_Requester1: no controller port %d; the requester listens to every port\n", p.port);
  // At most 7, because texts[0] is the message and the loops run up to and including count.
  const int count = std::clamp(p.count, 0, kMaxTexts - 1);

  if (p.focusButton == 0) {
    // Notice: the message and its further lines, a blank line after the first.
    std::string message;
    for (int i = 0; i <= count; ++i) {
      message += Resolve(context, p.texts[i]);
      if (i < count) message += i == 0 ? "\n\n" : "\n";
    }
    if (Elem_Text* t = CreateText(background, 200, 360, 510, 42, kFont, message.c_str(), kMessageColour)) {
      t->layoutFlags = MessageAlignment(p.alignment, 0x321);
      t->FitToText();
    }
    if (count == 0 && pad > 0) {
      char icon[32];
      std::snprintf(icon, sizeof icon, "Icons\\Player%d.tga", pad);
      CreateImage(background, 439, 200, 32, 32, icon);
    }
    SetFocus(this, context->controller, -1);
  } else {
    float messageBottom = 0;
    if (Elem_Text* t =
            CreateText(background, 200, 180, 510, 42, kFont, Resolve(context, p.texts[0]), kMessageColour)) {
      t->layoutFlags = MessageAlignment(p.alignment, 0x311);
      t->FitToText();
      // Read after FitToText, when the height is that of the wrapped message.
      messageBottom = t->y + t->height;
    }
    float x, y, stepX = 0, stepY = 0;
    uint32_t layout;
    // Two buttons share the width of 510 and are centred at 327.5 and 582.5; a single one stands
    // at 455. Four form a column from 328 to 436 in steps of 36.
    if (count <= 2) {
      stepX = 510.0f / float(std::max(count, 1));
      x = 200 + stepX * 0.5f;
      y = 400;
      layout = 0x74;
    } else {
      stepY = 36;
      x = 455;
      y = 400 - 18.0f * float(count);
      layout = 0x54;
    }
    // A long message pushes the buttons down: if it ends at 390, they start at 411.
    y = std::max(y, messageBottom + 21);
    int32_t made = 0;
    for (int i = 1; i <= count; ++i, x += stepX, y += stepY) {
      const char* text = Resolve(context, p.texts[i]);
      // An empty text leaves its gap in the layout but uses up no number. If only texts 1 and 3
      // are filled, the third becomes button 2, and that number is what the handler receives.
      if (!text[0]) continue;
      Elem_Text* button = CreateText(background, x, y, 0, 42, kButtonFont, text, kChoiceColour);
      if (!button) continue;
      button->flags |= layout;
      button->layoutFlags = kAlignCentre | kAlignMiddle;
      button->FitToText();
      button->id = ++made;
      button->AddAnimator(new FE_FocusAnim);
    }
    Element* focus = firstChild ? FindById(p.focusButton, firstChild) : nullptr;
    SetFocus(focus ? focus : this, context->controller, -1);
  }
  params = p.Clone();
}

FE_Requester1::~FE_Requester1() {
  delete params;
}

void FE_Requester1::Answer(int result) {
  // The requester goes first; the handler may then remove the owner.
  Dlg_Params* answer = params;
  // Copied to locals because members must not be used after Remove. With params set to null, the
  // destructor does not delete the object a second time.
  Element* answerOwner = owner;
  params = nullptr;
  Remove();
  if (answer) answer->OnAction(result, answerOwner);
  delete answer;
}

void FE_Requester1::OnButtonDownEvent(ButtonID button, int padIndex) {
  if (!params) return;
  if (params->focusButton == 0) {
    if (button == kButtonConfirm || button == kButtonBack) Answer(button == kButtonConfirm ? 1 : 2);
    return;
  }
  if (button != kButtonConfirm) return;
  Controller_PC* c = context ? context->controller : nullptr;
  // A pad index out of range or a slot without focus answers 0, which is no button's number.
  const Element* focused =
      c && padIndex >= 0 && padIndex < Controller_PC::kSlots ? c->focus[padIndex] : nullptr;
  Answer(focused ? focused->id : 0);
}

// ---- FE_BadDisc ------------------------------------------------------------------

FE_BadDisc* FE_BadDisc::Create(Element* root) {
  return root ? new FE_BadDisc(root) : nullptr;
}

FE_BadDisc::FE_BadDisc(Element* root) : Dialog(root, root->context) {
  FE_BackGround* background = FE_BackGround::Create(this, FE_BackGround::Params{});
  if (Elem_Text* t = CreateText(background, 320, 260, 640, 50, kFont, "[519]", kMessageColour)) {
    t->flags |= kFlagSelectable;
    t->layoutFlags = 0x311;
  }
  SetFocus(this, context->controller, -1);
  // Comes last, when this screen is already up and has the focus; the notification makes the
  // loading screen remove itself.
  NotifyLoadingScreen(context);
}

void FE_BadDisc::OnButtonDownEvent(ButtonID button, int) {
  if (button != kButtonConfirm) return;
  PlaySound(0);
  FE_MainDialog::Create(context->firstRoot);
  Remove();
}

bool NotifyLoadingScreen(GuiContext* context) {
  Element* first = context ? context->firstRoot : nullptr;
  Element* loading = first ? first->FindById(kLoadingScreenId, first) : nullptr;
  if (loading) loading->OnNotify(0);
  // The loading screen has removed itself by now, so the pointer is only compared.
  return loading != nullptr;
}
