#include "frame/winmain.h"

KeyboardMessagesRecord KeyboardMessages;
bool g_RestartGame = true;
std::atomic<bool> g_QuitGame{false};
bool g_Windowed = true;

bool PumpOneMessage() { return false; }
