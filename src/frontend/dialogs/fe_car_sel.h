#pragma once

#include <cstdint>

#include "frontend/car_catalog.h"
#include "gui/controller_pc.h"
#include "gui/element.h"
#include "gui/elements.h"

class FE_BackGround;
struct IdList;
namespace QorGui {
class Elem_Text;
class Elem_Image;
}  // namespace QorGui

// The car choice: the cars of the catalogue grouped by class, left and right
// changing the class, a list (or up and down) the car, and a picture of the
// car cross-fading in a frame. FE_CarSel1 is one player's (single race,
// career, case missions); FE_SplitCarSel gives up to four players a quarter
// of the screen each, driven by their own controller.

// The picture of a car: "CarImages\" and its picture name after the first
// backslash (the whole name when it has none).
std::string FE_CarPictureFile(const CarCatalogEntry& car);

class FE_CarSel1 : public QorGui::Dialog {
 public:
  class ListParams : public QorGui::Elem_List1::Dlg_Params {
   public:
    QorGui::Element* CreateItem(QorGui::Elem_List1* list, float x, float y, float w, float h,
                                int32_t index) override;
    FE_CarSel1* owner = nullptr;
  };

  // `allowed` may be null (every car).
  static FE_CarSel1* Create(QorGui::Element* root, const IdList* allowed);
  ~FE_CarSel1() override;

  // (Re)builds the list of the current class.
  void BuildCarList();
  void OnButtonDownEvent(QorGui::ButtonID button, int pad) override;
  void OnFocusGained(QorGui::Element* oldFocus, QorGui::Element* newFocus, int pad) override;

  // The car of row `row` of the current class (null when there is none).
  const CarCatalogEntry* CarAt(int32_t row) const;

  FE_BackGround* background = nullptr;
  QorGui::Element* frame = nullptr;
  QorGui::Elem_Text* classText = nullptr;
  QorGui::Elem_List1* list = nullptr;
  QorGui::Elem_Image* leftArrow = nullptr;
  QorGui::Elem_Image* rightArrow = nullptr;
  int32_t currentCar = 0;
  CarCatalog catalog;
  uint8_t listBuilt = 0;

 private:
  FE_CarSel1(QorGui::Element* root, const IdList* allowed);
  void PlaceArrows();
};

class FE_SplitCarSel : public QorGui::Dialog {
 public:
  enum : int32_t { kNoController = 1, kNotJoined = 2, kChoosing = 3, kReady = 4 };
  static constexpr int kPlayers = 4;

  struct Player {
    int32_t index = 0;
    int32_t state = 0;
    QorGui::Element* quarter = nullptr;
    QorGui::Elem_Text* name = nullptr;
    QorGui::Elem_Text* join = nullptr;
    QorGui::Elem_Text* noController = nullptr;
    QorGui::Elem_Text* classCar = nullptr;
    QorGui::Elem_Text* ready = nullptr;
    QorGui::Elem_Image* left = nullptr;
    QorGui::Elem_Image* right = nullptr;
    QorGui::Elem_Image* up = nullptr;
    QorGui::Elem_Image* down = nullptr;
    QorGui::Element* frame = nullptr;
  };

  static FE_SplitCarSel* Create(QorGui::Element* root, const IdList* allowed);

  // State 0 means 1 or 2, by whether the player's port has a device.
  void SetPlayerState(int32_t state, int32_t player);
  // Shows the current car of the player's catalogue.
  void ShowCar(int32_t player);
  void OnButtonDownEvent(QorGui::ButtonID button, int pad) override;
  bool OnUpdate(float seconds) override;

  FE_BackGround* background = nullptr;
  CarCatalog catalogs[kPlayers];
  Player players[kPlayers];

 private:
  FE_SplitCarSel(QorGui::Element* root, const IdList* allowed);
};
