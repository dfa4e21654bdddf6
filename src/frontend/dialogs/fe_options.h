#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/controller_pc.h"
#include "gui/element.h"

class FE_BackGround;
struct OptionDecoration;
namespace QorGui {
class Elem_Text;
}

// The option screens: lists of rows, each a name and a value that left and
// right change. Every row edits one integer that the screen keeps elsewhere
// (the profile, a device record); a value is stored the moment it changes,
// leaving the screen only navigates.

// One row of an option list (constant tables).
struct OptionRow {
  int32_t index;                  // which value the row edits; the screen maps it
  int32_t name;                   // text number of the row's name
  const char* const* valueTexts;  // "[n]" per value from 0 (indexed by the value); null: "%i"
  int32_t valueTextCount;         // entries of valueTexts
  int32_t minimum;
  int32_t maximum;
  int32_t clamp;  // 1: left and right stop at the ends; 0: they wrap around
};

// The base of every option list: a background with the title, one row of
// texts per table row (name right-aligned, value left-aligned beside it),
// left and right stepping the focused row's value.
class FE_OptionsBase : public QorGui::Dialog {
 public:
  struct Params {
    int32_t count = 0;
    const OptionRow* rows = nullptr;
    const char* title = nullptr;
  };
  struct RowTexts {
    QorGui::Elem_Text* name = nullptr;
    QorGui::Elem_Text* value = nullptr;
  };

  FE_OptionsBase(QorGui::Element* parent, const Params& params);

  // The background with the title; the rows go on it.
  void AddBackground();
  // The rows from (x, y), 36 apart; the row numbered `focusRow` (from 1)
  // takes the focus. Returns the y just below the last row.
  float BuildRows(float x, float y, int32_t focusRow);
  // What the value text of `row` shows: the value's text, or the number.
  // A value outside the row's range shows as the nearest end.
  std::string ValueText(int32_t row);
  // The row's value kept within its range.
  int32_t ClampedValue(int32_t row);

  virtual int32_t GetValue(int32_t row) = 0;
  virtual void SetValue(int32_t row, int32_t value) = 0;
  virtual void OnOtherButton(QorGui::ButtonID button, int pad) = 0;
  virtual void OnValueChanged(int32_t row, int32_t value);

  void OnButtonDownEvent(QorGui::ButtonID button, int pad) override;
  // Both texts of the focused row are lit: the value text follows the
  // focus of its name.
  void OnFocusGained(QorGui::Element* oldFocus, QorGui::Element* newFocus, int pad) override;
  void OnRemove() override;

  const OptionRow* rowTable = nullptr;
  const char* title = nullptr;
  QorGui::Element* parentElement = nullptr;
  FE_BackGround* background = nullptr;
  std::vector<RowTexts> rowElements;
  uint8_t closing = 0;
  int32_t rowCount = 0;

 protected:
  // The row of an element of this list (its id - 1), -1 for any other.
  int32_t RowOf(const QorGui::Element* element) const;
  // Makes a row focusable in the choice colour or greys it.
  void SetRowEnabled(int32_t row, bool enabled);
};

// The game options: camera, displays and the four volumes, in the profile's
// game options.
class FE_GameOptions : public FE_OptionsBase {
 public:
  // What the opener does when the options close: it builds itself anew. The
  // openers keep theirs in static storage.
  class Dlg_Params {
   public:
    virtual ~Dlg_Params() = default;
    virtual void OnOptionsClosed() = 0;
  };

  static FE_GameOptions* Create(QorGui::Element* root, Dlg_Params* returnTo);
  ~FE_GameOptions() override;

  int32_t GetValue(int32_t row) override;
  void SetValue(int32_t row, int32_t value) override;
  void OnOtherButton(QorGui::ButtonID button, int pad) override;
  // The volume rows take effect at once.
  void OnValueChanged(int32_t row, int32_t value) override;

  Dlg_Params* returnTo = nullptr;  // not owned; may be none

 private:
  FE_GameOptions(QorGui::Element* root, Dlg_Params* returnTo);
};

// An opener's return callback: builds its screen under the root it was
// given when the options opened.
class FE_ReopenOnClose : public FE_GameOptions::Dlg_Params {
 public:
  using Reopen = QorGui::Element* (*)(QorGui::Element* root);
  explicit FE_ReopenOnClose(Reopen reopen) : reopen(reopen) {}
  // Remembers the root and opens the game options with this callback.
  FE_GameOptions* Open(QorGui::Element* root);
  void OnOptionsClosed() override;

  Reopen reopen;
  QorGui::Element* root = nullptr;
};

// The single-race options (the profile's race options); confirm goes on to
// the track choice.
class FE_RaceOptions : public FE_OptionsBase {
 public:
  static FE_RaceOptions* Create(QorGui::Element* root);

  int32_t GetValue(int32_t row) override;
  void SetValue(int32_t row, int32_t value) override;
  void OnOtherButton(QorGui::ButtonID button, int pad) override;
  // Race option 3 greys the laps row.
  void OnValueChanged(int32_t row, int32_t value) override;
  // The laps row is choosable only while race option 3 is clear.
  void UpdateLapsRow();

 protected:
  FE_RaceOptions(QorGui::Element* root, const char* screenName, const Params& params,
                 const OptionDecoration& decoration, float rowsY);
};

// The split-screen options: the race's first five rows and the side-by-side
// views.
class FE_SplitOptions : public FE_RaceOptions {
 public:
  static FE_SplitOptions* Create(QorGui::Element* root);
  void OnOtherButton(QorGui::ButtonID button, int pad) override;

 private:
  explicit FE_SplitOptions(QorGui::Element* root);
};

// The rows of the three option screens.
extern const OptionRow kGameOptionRows[14];
extern const OptionRow kRaceOptionRows[8];
extern const OptionRow kSplitOptionRows[6];
