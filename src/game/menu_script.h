#pragma once

// The demo's walk through the menus: a scripted sequence of button presses
// and typed text, given to the GUI controller as a player's would be, that
// goes from the start menu through a new profile "Demo" and the main menu
// into a race, pauses it, leaves it for the case menu, starts a single race,
// pauses and quits it, and returns through the main menu to the start menu
// and quit. Each screen reached is in the log ("FE_MainDialog: opened"); a
// step that waits longer than 60 s ends the game with "MenuScript: stuck"
// and the exit status 1. Started by the command line's "--menu-demo".
extern bool MenuDemoRun;

// Adds the script's invisible driver to the front end's GUI.
void StartMenuScript();

// True once the walk has done its last step.
bool MenuWalkComplete();
