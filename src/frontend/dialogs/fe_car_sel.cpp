/*
 * Runs the car choice for one player and for split screen, both over a CarCatalog whose classes
 * are ranges of one flat entry list. In FE_CarSel1 the focused row sets the current car, and the
 * confirm button stores it in the race setup or the career. In FE_SplitCarSel each pad steps its
 * own player through the states of SetPlayerState, and OnUpdate starts the race once all joined
 * players, at least two, are ready. Both change pictures by adding a new child to a frame and
 * fading the old one out, which FE_KillZeroAlphaChildsAnim then removes.
 */
#include "frontend/dialogs/fe_car_sel.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "frame/debug_log.h"
#include "frame/input.h"
#include "frontend/dialogs/fe_animators.h"
#include "frontend/dialogs/fe_background.h"
#include "frontend/dialogs/fe_menus.h"
#include "frontend/dialogs/fe_race_screens.h"
#include "frontend/dialogs/fe_screens.h"
#include "frontend/dialogs/fe_track_sel.h"
#include "frontend/fe_builders.h"
#include "frontend/fe_interface.h"
#include "gui/elements.h"
#include "gui/fonts.h"
#include "gui/gui_context.h"
#include "gui/resource.h"
#include "gui/text_layout.h"
#include "state/id_list.h"
#include "state/missions_cases.h"
#include "state/profile.h"
#include "state/race_setup.h"

using namespace QorGui;

namespace {

using namespace fe_style;
constexpr uint32_t kLockedColour = 0xFF604020u;
constexpr uint32_t kLockedHighlight = 0xFF808080u;

constexpr DecorPiece kCarPieces[] = {
    {849, 356, 134, 200, 0.443359f, 0.427734f, 0.705078f, 0.818359f, 0.62f, 0.1f},
    {1001, 362, 131, 194, 0.724609f, 0.427734f, 0.980469f, 0.806641f, 0.72f, 0.1f},
    {760, 596, 437, 88, 0.011719f, 0.011719f, 0.865234f, 0.183594f, 0.12f, 0.1f},
    {970, 423, 38, 175, 0.349609f, 0.205078f, 0.423828f, 0.546875f, 0.52f, 0.1f},
    {780, 350, 49, 260, 0.009766f, 0.205078f, 0.105469f, 0.712891f, 0.62f, 0.1f},
    {715, 535, 253, 101, 0.441406f, 0.207031f, 0.935547f, 0.404297f, 0.42f, 0.1f},
    {703, 419, 46, 216, 0.126953f, 0.205078f, 0.216797f, 0.626953f, 0.22f, 0.1f},
};
constexpr DecorPiece kFramePiece[] = {
    {1153, 452, 47, 188, 0.236328f, 0.205078f, 0.328125f, 0.572266f, 0.32f, 0.1f},
};

void Show(Element* e, bool shown) {
  if (!e) return;
  if (shown)
    e->flags |= kFlagVisible;
  else
    e->flags &= ~kFlagVisible;
}

// Fades the picture out: its animators go, it fades from its alpha in
// alpha / 1275 seconds and stays transparent (the frame removes it then).
void FadeOut(Element* picture) {
  if (!picture) return;
  picture->RemoveAnimators();
  FE_ImageAnim* fade = FE_ImageAnim::Create();
  fade->mode = 1;
  // 1275 is 5 * 255, so the alpha falls at one speed: from 255 in 0.2 seconds, from 128 in about
  // 0.1.
  fade->length = float(picture->colour >> 24) / 1275.0f;
  // With restore set the old alpha would come back at the end and the picture would not be
  // removed.
  fade->restore = 0;
  picture->AddAnimator(fade);
}

void FadeIn(Element* picture, float delay) {
  FE_ImageAnim* fade = FE_ImageAnim::Create();
  fade->mode = 0;
  fade->delay = delay;
  fade->length = 0.1f;
  picture->AddAnimator(fade);
}

// The class's selected car, null without one.
const CarCatalogEntry* CurrentCar(const CarCatalog& catalog) {
  // `selected` counts within the class: first 5 and selected 2 mean entry 7. Each index is
  // checked, so an empty catalog or class gives null.
  if (catalog.currentClass < 0 || catalog.currentClass >= catalog.ClassCount()) return nullptr;
  const CarCatalogClass& c = catalog.classes[size_t(catalog.currentClass)];
  if (c.selected < 0 || c.selected >= c.count) return nullptr;
  const int32_t i = c.first + c.selected;
  return i >= 0 && i < catalog.EntryCount() ? &catalog.entries[size_t(i)] : nullptr;
}

int32_t CurrentClassSize(const CarCatalog& catalog) {
  if (catalog.currentClass < 0 || catalog.currentClass >= catalog.ClassCount()) return 0;
  return catalog.classes[size_t(catalog.currentClass)].count;
}

}  // namespace

// Replaces the first folder of text3: A\B.tga becomes CarImages\B.tga, and a name without a
// backslash just gets the folder in front.
std::string FE_CarPictureFile(const CarCatalogEntry& car) {
  const size_t slash = car.text3.find('\\');
  return "CarImages\\" + (slash == std::string::npos ? car.text3 : car.text3.substr(slash + 1));
}

// ---- One player --------------------------------------------------------------------------

FE_CarSel1* FE_CarSel1::Create(Element* root, const IdList* allowed) {
  return root ? new FE_CarSel1(root, allowed) : nullptr;
}

FE_CarSel1::FE_CarSel1(Element* root, const IdList* allowed) : Dialog(root, root->context) {
  FE_NoteScreen("FE_CarSel1");
  FE_Interface& fe = FE_Get();
  background = FE_AddBackground(this, "[13]");
  FE_AddDecorBackdrop(background, 700, 300, "Animations\\CarSel_BG.tga");
  FE_AddDecorPieces(background, "Animations\\CarSel.tga", kCarPieces, 7);

  auto* pictures = new Elem_Ghost(background, context);
  pictures->x = 731, pictures->y = 440;
  pictures->width = 514, pictures->height = 250;
  FE_ImageAnim* grow = FE_ImageAnim::Create();
  grow->mode = 3;
  grow->delay = 0.04f;
  grow->length = 0.2f;
  pictures->AddAnimator(grow);
  pictures->AddAnimator(new FE_SizeChildsToParentAnim);
  // Must follow the sizing animator directly, because it notes its predecessor when attached.
  // Sizing is needed only while `grow` changes the height, so `stop` waits for `grow` (0.04 + 0.2
  // seconds) and then ends it.
  IAnimator* stop = pictures->AddAnimator(new FE_TerminatePrevAnim);
  AddAnimatorWaitLink(stop, grow);
  pictures->AddAnimator(new FE_KillZeroAlphaChildsAnim);
  frame = pictures;
  FE_AddDecorPieces(background, "Animations\\CarSel.tga", kFramePiece, 1);

  classText = CreateText(background, 450, 110, 0, 50, kBoldFont, "Car class", kItemColour);
  if (classText) {
    classText->layoutFlags = kAlignCentre | kAlignTop;
    classText->FitToText();
  }
  currentCar = fe.raceSetup.PlayerCar;
  catalog.Build(fe.dataSet, allowed, currentCar, false);
  if (catalog.ClassCount() >= 2) {
    leftArrow = FE_AddArrow(background, 40, kArrowLeftUv);
    rightArrow = FE_AddArrow(background, 40, kArrowRightUv);
    PlaceArrows();
  }
  // Comes last, because a row that gets the focus makes OnFocusGained use the class text, the
  // arrows and the frame set up above.
  BuildCarList();
}

FE_CarSel1::~FE_CarSel1() {
  if (g_FEInterface && g_FEInterface->career) g_FEInterface->career->UpdateCarAvailability(true);
  catalog.Free();
}

// Keeps 64 units between the text and each 40-unit arrow (104 = 64 + 40 on the left). Has to run
// again whenever the text is refitted.
void FE_CarSel1::PlaceArrows() {
  if (!classText) return;
  const float y = classText->y + (classText->height - 40) / 2 + 2;
  if (leftArrow) leftArrow->x = classText->x - 104, leftArrow->y = y;
  if (rightArrow) rightArrow->x = classText->x + classText->width + 64, rightArrow->y = y;
}

const CarCatalogEntry* FE_CarSel1::CarAt(int32_t row) const {
  if (catalog.currentClass < 0 || catalog.currentClass >= catalog.ClassCount()) return nullptr;
  const CarCatalogClass& c = catalog.classes[size_t(catalog.currentClass)];
  if (row < 0 || row >= c.count) return nullptr;
  return &catalog.entries[size_t(c.first + row)];
}

// Runs again after each class change. Passing c.selected hands over the row last focused in that
// class, which OnFocusGained stored.
void FE_CarSel1::BuildCarList() {
  if (catalog.currentClass < 0 || catalog.currentClass >= catalog.ClassCount()) return;
  const CarCatalogClass& c = catalog.classes[size_t(catalog.currentClass)];
  ListParams params;
  params.owner = this;
  FE_ReplaceChoiceList(background, &list, params, c.count, c.selected, &listBuilt);
}

Element* FE_CarSel1::ListParams::CreateItem(Elem_List1* l, float x, float y, float w, float h,
                                            int32_t index) {
  const CarCatalogEntry* car = owner ? owner->CarAt(index) : nullptr;
  if (!car) return nullptr;
  // A locked car still gets a row, only with another mark and other colours; the confirm button
  // asks IsCarReleased before taking it.
  const bool released = car->released > 0;
  // May be null here. An id below 0 turns into a huge size_t and fails the size test, so the
  // lookup stays in range.
  const MissionsCasesData* career = FE_Get().career;
  std::string name = car->name;
  if (!released)
    name += " ${Schloss}";
  else if (career && size_t(car->id) < career->CarAvailable.size() &&
           career->CarAvailable[size_t(car->id)] == 1)
    name += " ${FChen}";
  return FE_AddListText(l, x, y, w, h, name.c_str(), released ? kItemColour : kLockedColour,
                        released ? 0xFFFFFFFFu : kLockedHighlight, 42, kAlignCentre | kAlignMiddle);
}

void FE_CarSel1::OnFocusGained(Element* oldFocus, Element* newFocus, int pad) {
  // Rows carry their index plus 1 as id; a focus that is not on a direct child of the list gives
  // -1, for which CarAt returns null.
  const int32_t r = newFocus && list && newFocus->parent == list ? newFocus->id - 1 : -1;
  if (const CarCatalogEntry* car = CarAt(r)) {
    if (classText) {
      classText->SetText(car->text2.c_str());
      classText->FitToText();
    }
    PlaceArrows();
    currentCar = car->id;
    catalog.classes[size_t(catalog.currentClass)].selected = r;
    Element* previous = frame ? frame->lastChild : nullptr;
    Elem_Image* picture =
        frame ? CreateImage(frame, 0, 0, frame->width, frame->height, FE_CarPictureFile(*car).c_str())
              : nullptr;
    // The first picture has nothing to replace and appears without a fade; if the new one could
    // not be created, the old one stays.
    if (picture && previous) {
      FadeOut(previous);
      FadeIn(picture, 0.2f);
    }
  }
  Dialog::OnFocusGained(oldFocus, newFocus, pad);
}

void FE_CarSel1::OnButtonDownEvent(ButtonID button, int) {
  FE_Interface& fe = FE_Get();
  Element* root = FE_Root(this);
  switch (button) {
    case kButtonConfirm: {
      // Focusing a locked row sets currentCar as well, so the release is tested here; a refused
      // press makes no sound.
      if (!fe.career->IsCarReleased(currentCar)) return;
      PlaySound(0);
      fe.raceSetup.PlayerCar = currentCar;
      DebugLog("FE_CarSel1: car %d\n", currentCar);
      if (fe.raceSetup.FrontEndMode == kFrontEndSingle) {
        fe.raceSetup.ChooseOpponents();
      } else {
        // In the other modes the car belongs to the career. It is stored as the start car and in
        // the current case, if there is one, before the start points are marked and mission 0 is
        // loaded.
        MissionsCasesData& career = *fe.career;
        career.StartCarIndex = currentCar;
        if (CaseRecord* c = career.Current()) c->Car = currentCar;
        career.MarkCaseStartPoints();
        career.LoadMission(0);
      }
      // The next screen is created while this dialog still stands, and nothing of `this` is
      // touched after Remove.
      FE_Loading1::Create(root);
      Remove();
      break;
    }
    case kButtonBack: {
      const int32_t mode = fe.raceSetup.FrontEndMode;
      if (mode != kFrontEndCase && mode != kFrontEndCareer && mode != kFrontEndSingle) return;
      PlaySound(2);
      if (mode == kFrontEndCase)
        FE_CaseDiffi::Create(root);
      else if (mode == kFrontEndCareer)
        FE_TargetSel1::Create(root);
      else
        FE_TrackSel1::Create(root);
      Remove();
      break;
    }
    case kButtonLeft:
    case kButtonRight:
      if (catalog.ClassCount() < 2) return;
      PlaySound(3);
      if (button == kButtonLeft)
        catalog.PrevClass();
      else
        catalog.NextClass();
      BuildCarList();
      break;
    default:
      break;
  }
}

// ---- Split screen ---------------------------------------------------------------------------

FE_SplitCarSel* FE_SplitCarSel::Create(Element* root, const IdList* allowed) {
  return root ? new FE_SplitCarSel(root, allowed) : nullptr;
}

FE_SplitCarSel::FE_SplitCarSel(Element* root, const IdList* allowed) : Dialog(root, root->context) {
  FE_NoteScreen("FE_SplitCarSel");
  FE_Interface& fe = FE_Get();
  background = FE_AddBackground(this, nullptr);
  for (int b = 0; b < kPlayers; ++b)
    catalogs[b].Build(fe.dataSet, allowed, fe.profile.slots[kProfileSplitSelsSlot + b], true);

  for (int b = 0; b < kPlayers; ++b) {
    Player& p = players[b];
    // Players 0 and 1 take the upper quarters, 2 and 3 the lower, even ones on the left; the lower
    // row ends at 360 + 288 = 648, where the bottom bar begins.
    const bool leftSide = b == 0 || b == 2;
    p.index = b;
    auto* quarter = new Elem_Ghost(background, context);
    quarter->x = leftSide ? 190 : 690;
    quarter->y = b < 2 ? 72 : 360;
    quarter->width = 400, quarter->height = 288;
    // Pads count from 1, players from 0.
    quarter->pad = b + 1;
    p.quarter = quarter;

    auto* frame = new Elem_Ghost(quarter, context);
    frame->x = leftSide ? -11.2f : 0.0f, frame->y = 44;
    frame->width = 411.2f, frame->height = 200;
    frame->AddAnimator(new FE_KillZeroAlphaChildsAnim);
    p.frame = frame;

    char file[32];
    std::snprintf(file, sizeof file, "Icons\\Player%d.tga", b + 1);
    CreateImage(quarter, leftSide ? 336 : 32, 256, 32, 32, file);

    char name[96];
    std::snprintf(name, sizeof name, "%s %i", context->dataSet->GetText(25), b + 1);
    fe.raceSetup.Cars[b].Name = name;
    p.name = CreateText(quarter, leftSide ? 298 : 70, 256, 0, 32, kFont, name, kInfoColour);
    if (p.name) {
      p.name->layoutFlags = leftSide ? (kAlignRight | kAlignTop) : (kAlignLeft | kAlignTop);
      p.name->FitToText();
    }

    auto addText = [&](float x, float y, float w, float h, const char* font, const char* text,
                       uint32_t colour, uint32_t align, bool highlight) {
      Elem_Text* t = CreateText(quarter, x, y, w, h, font, text, colour);
      if (!t) return t;
      t->layoutFlags = align;
      if (highlight) t->AddAnimator(new FE_FocusAnim);
      return t;
    };
    p.join = addText(10, 144, 380, 32, kFont, "[957]", kInfoColour, 33, true);
    p.noController = addText(10, 144, 380, 32, kFont, "[956]", kInfoColour, 801, false);
    p.classCar = addText(10, 10, 380, 24.06015f, kBoldFont, "Class / Car", kItemColour, 33, true);
    if (catalogs[b].ClassCount() >= 2 && p.classCar) {
      const float y = p.classCar->y + (p.classCar->height - 24) / 2 + 3;
      p.left = FE_AddArrow(quarter, 24, kArrowLeftUv);
      p.right = FE_AddArrow(quarter, 24, kArrowRightUv);
      if (p.left) p.left->x = p.classCar->x - 40, p.left->y = y;
      if (p.right) p.right->x = p.classCar->x + p.classCar->width + 16, p.right->y = y;
    }
    // The arrow column lies on the outer side of the frame. With y 44 and height 200 the up arrow
    // covers 112 to 136 and the down arrow 152 to 176, 16 apart.
    const float arrowX = leftSide ? frame->x - 24 : frame->x + frame->width;
    p.up = FE_AddArrow(quarter, 24, kArrowUpUv);
    p.down = FE_AddArrow(quarter, 24, kArrowDownUv);
    if (p.up) p.up->x = arrowX, p.up->y = frame->y + (frame->height - 16) / 2 - 24;
    if (p.down) p.down->x = arrowX, p.down->y = frame->y + (frame->height + 16) / 2;
    const bool several = CurrentClassSize(catalogs[b]) > 1;
    Show(p.up, several);
    Show(p.down, several);
    p.ready = addText(10, 144, 380, 32, kFont, "[385]", kInfoColour, 33, true);
  }
  for (int b = 0; b < kPlayers; ++b) SetPlayerState(0, b);
  SetFocus(background, context->controller, -1);
}

// The state changes made by these methods all go through here, so texts, arrows, focus and picture
// stay in step. State 0 asks for a fresh start, resolved by whether the port has a controller.
void FE_SplitCarSel::SetPlayerState(int32_t state, int32_t b) {
  if (b < 0 || b >= kPlayers) return;
  Player& p = players[b];
  if (state == 0) state = InputPortPresent(b) ? kNotJoined : kNoController;
  p.state = state;
  Element* shown = state == kNoController ? p.noController
                   : state == kNotJoined  ? p.join
                   : state == kChoosing   ? p.classCar
                                          : p.ready;
  for (Element* t : {static_cast<Element*>(p.noController), static_cast<Element*>(p.join),
                     static_cast<Element*>(p.classCar), static_cast<Element*>(p.ready)})
    Show(t, t == shown);
  const bool choosing = state == kChoosing;
  Show(p.left, choosing);
  Show(p.right, choosing);
  Show(p.up, choosing && CurrentClassSize(catalogs[b]) > 1);
  Show(p.down, choosing && CurrentClassSize(catalogs[b]) > 1);
  Controller_PC* c = context->controller;
  if (state == kNoController)
    SetFocus(p.quarter, c, b + 1);
  else if (shown)
    SetFocus(shown, c, b + 1);
  // Only fades; the frame's animator removes the picture once its alpha is 0, and joining again
  // calls ShowCar for a new one.
  if (state == kNotJoined && p.frame && p.frame->lastChild) FadeOut(p.frame->lastChild);
  if (choosing) ShowCar(b);
}

void FE_SplitCarSel::ShowCar(int32_t b) {
  if (b < 0 || b >= kPlayers) return;
  Player& p = players[b];
  CarCatalog& catalog = catalogs[b];
  const CarCatalogEntry* car = CurrentCar(catalog);
  if (!car) return;
  if (Elem_Text* t = p.classCar) {
    // A class text equal to the name, apart from case, would only repeat it: "Coupe" and "COUPE"
    // show the name alone, while different texts are joined with a dash.
    std::string text =
        strcasecmp(car->text2.c_str(), car->name.c_str()) == 0 ? car->name : car->text2 + " - " + car->name;
    t->SetText(text.c_str());
    // Fitted a little larger than drawn, so the arrows leave room for the
    // highlight's growth.
    const float size = t->size;
    // 1.3833 lies just above the largest scale FE_FocusAnim reaches, 1 + 0.33 * 1.15 = 1.3795. The
    // drawn size is put back after the fit.
    t->size = size * 1.3833f;
    t->FitToText();
    t->size = size;
    if (p.left) p.left->x = t->x - 24 - 16;
    if (p.right) p.right->x = t->x + t->width + 16;
  }
  const bool several = CurrentClassSize(catalog) >= 2;
  Show(p.up, several);
  Show(p.down, several);
  FE_Get().profile.slots[kProfileSplitSelsSlot + b] = car->id;

  if (!p.frame) return;
  Element* previous = p.frame->lastChild;
  Elem_Image* picture =
      CreateImage(p.frame, 0, 0, p.frame->width, p.frame->height, FE_CarPictureFile(*car).c_str());
  if (!picture) return;
  auto* old = dynamic_cast<Elem_Image*>(previous);
  // Coming back from ready shows the same car again; if its picture already stands at full colour
  // with no fade running, the new one is dropped, which avoids a flicker. The new picture has to
  // exist first for its image to be compared.
  if (old && old->colour == 0xFFFFFFFFu && !old->firstAnimator && old->image == picture->image) {
    picture->Remove();
    return;
  }
  if (previous) FadeOut(previous);
  FadeIn(picture, previous ? 0.2f : 0.0f);
}

void FE_SplitCarSel::OnButtonDownEvent(ButtonID button, int pad) {
  if (pad < 1 || pad > kPlayers) return;
  const int32_t b = pad - 1;
  Player& p = players[b];
  CarCatalog& catalog = catalogs[b];
  switch (p.state) {
    case kNotJoined:
      if (button == kButtonConfirm) {
        PlaySound(0);
        SetPlayerState(kChoosing, b);
      } else if (button == kButtonBack) {
        PlaySound(2);
        // Any player who has not joined takes the whole screen back, even when others are already
        // choosing.
        FE_TrackSel1::Create(FE_Root(this));
        Remove();
      }
      break;
    case kChoosing:
      if (button == kButtonConfirm) {
        if (!CurrentCar(catalog)) return;  // no car to race with
        PlaySound(0);
        SetPlayerState(kReady, b);
      } else if (button == kButtonBack) {
        PlaySound(2);
        SetPlayerState(kNotJoined, b);
      } else if (button == kButtonLeft || button == kButtonRight) {
        if (catalog.ClassCount() < 1) return;
        PlaySound(3);
        if (button == kButtonLeft)
          catalog.PrevClass();
        else
          catalog.NextClass();
        ShowCar(b);
      } else if (button == kButtonUp || button == kButtonDown) {
        if (CurrentClassSize(catalog) < 2) return;
        PlaySound(1);
        CarCatalogClass& c = catalog.classes[size_t(catalog.currentClass)];
        // Wraps at both ends: with count 5, up from 0 gives (0 + 5 - 1) % 5 = 4. Adding count
        // first keeps the remainder from going negative, and the test above rules out a count of
        // 0.
        c.selected = button == kButtonUp ? (c.selected + c.count - 1) % c.count : (c.selected + 1) % c.count;
        ShowCar(b);
      }
      break;
    case kReady:
      if (button == kButtonBack) {
        PlaySound(2);
        SetPlayerState(kChoosing, b);
      }
      break;
    default:
      break;
  }
}

bool FE_SplitCarSel::OnUpdate(float) {
  for (int b = 0; b < kPlayers; ++b) {
    const bool present = InputPortPresent(b);
    // True when state and port disagree, in either direction: a controller pulled out drops its
    // player to no controller, even from ready, and one plugged in leads to not joined.
    if ((players[b].state == kNoController) == present) SetPlayerState(0, b);
  }
  int joined = 0, ready = 0;
  for (const Player& p : players) {
    joined += p.state == kChoosing || p.state == kReady;
    ready += p.state == kReady;
  }
  // Ports without a joined player do not hold the start up, but one joined player who is still
  // choosing does: with 3 joined and 2 ready it waits.
  if (joined < 2 || ready != joined) return true;
  RaceSetup::SplitEntry chosen[kPlayers];
  int count = 0;
  for (int b = 0; b < kPlayers; ++b) {
    if (players[b].state != kReady) continue;
    const CarCatalogEntry* car = CurrentCar(catalogs[b]);
    // The player's index goes along with the car, since the ready players need not be the first
    // ones: players 0 and 2 fill entries 0 and 1.
    chosen[count++] = {b, car ? car->id : 0};
  }
  DebugLog("FE_SplitCarSel: %d players start\n", count);
  FE_Get().raceSetup.ChooseSplitOpponents(chosen, count);
  FE_Loading1::Create(FE_Root(this));
  // The only false return, given after the loading screen has been created; Remove is not called
  // from within the update.
  return false;
}
