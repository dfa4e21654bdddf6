#pragma once

// The end of the race the command line started, when nobody watches it
// (headless): the results are confirmed as a player would, the front end
// goes back to its menus (saving the profile on the way), and there the game
// ends by itself.

namespace QorGui {
class GuiContext;
}

// Adds the invisible element that watches for the results screen and ends
// the game afterwards: status 0 once a menu is open and the profile saved;
// status 1 (with the reason in the log and on stderr) when the save failed
// or the menus did not settle within kLaunchRaceEndLimit seconds after the
// results were confirmed. Nothing is left waiting for an answer no one gives.
void AddLaunchRaceEnd(QorGui::GuiContext* context);

// How long the results show before they are confirmed, and how long the way
// back to the menus may take afterwards (seconds of front-end time).
constexpr float kLaunchRaceResultsShown = 1.0f;
constexpr float kLaunchRaceEndLimit = 30.0f;
