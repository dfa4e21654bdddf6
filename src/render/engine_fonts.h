#pragma once

// The engine's nine vector fonts, loaded once per run of the game.
void LoadEngineFonts();
void FreeEngineFonts();
