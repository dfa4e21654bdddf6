#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "gui/element.h"
#include "gui/elements.h"

namespace QorGui {
class IDataSet;
}

// Small builders several screens share: the goal panel of a mission, the
// loading tips, the dialog title and the start of the menu music.

// A goal value as the panel shows it: kind 1 "%i.", 2 "%i%%", 3 "%i x",
// 5 a time in tenths of a second ("1:15.4", or "7.5 " and text 1074 below a
// minute), any other "%i". Always zero-terminated within `size`.
void FormatGoalValue(int kind, int32_t value, char* buffer, size_t size, QorGui::IDataSet* dataSet);
constexpr size_t kGoalValueSize = 80;

// The goals of the current mission under `parent` (case and mission name,
// one row per goal set in the race setup); with results also the achieved
// values, a check mark per goal and the closing line. Nothing in the
// free-roam career, outside missions and for the free-roam case.
void FE_BuildGoalPanel(QorGui::Element* parent, bool withResults);

// The next loading tip of the front-end race mode's category (2 single race,
// 3 split screen, else 1, in row 3 of table 79) after the one shown last,
// wrapping; the position is kept in the profile. Empty when the category
// has no tip.
std::string NextLoadingTip(int32_t frontEndMode);

// The dialog's title, centred at the top; null for no text.
QorGui::Elem_Text* FE_AddTitleText(const char* text, QorGui::Element* parent);

// The menu music: the playlist's music at the music volume of the profile.
void FE_StartMenuMusic();

// A pulsing scroll arrow of "Icons\Arrows.tga", size x size, showing the part
// `uv` of the picture (left, right, up or down).
QorGui::Elem_Image* FE_AddArrow(QorGui::Element* parent, float size, const QorGui::GuiRect& uv);
constexpr QorGui::GuiRect kArrowLeftUv = {0, 0, 0.5f, 0.5f}, kArrowRightUv = {0.5f, 0, 1, 0.5f};
constexpr QorGui::GuiRect kArrowUpUv = {0, 0.5f, 0.5f, 1}, kArrowDownUv = {0.5f, 0.5f, 1, 1};

// One row text of a list in the bold font: its size makes a line
// `lineHeight` units high (10 without the font), `highlight` the colour of
// the focused row.
QorGui::Elem_Text* FE_AddListText(QorGui::Element* list, float x, float y, float w, float h, const char* text,
                                  uint32_t colour, uint32_t highlight, float lineHeight, uint32_t alignment);

// The choice lists of the car, track and location screens: `count` rows of
// 500 x 36, ten visible, ids from 1, the row `selected` chosen, with corner
// frames that fly in the first time (`*built` clear, then set). The new list
// at (200, 200) of `parent` becomes `*list` before it takes the focus (so the
// dialog's focus handler knows its rows), then the old one goes.
void FE_ReplaceChoiceList(QorGui::Element* parent, QorGui::Elem_List1** list,
                          QorGui::Elem_List1::Dlg_Params& params, int32_t count, int32_t selected,
                          uint8_t* built);
