#include "frontend/fe_interface.h"

#include "frame/winmain.h"

FE_Interface* g_FEInterface = nullptr;

FE_Interface::FE_Interface() : controller(new QorGui::Controller_PC) {}

FE_Interface::~FE_Interface() { delete controller; }

void FE_Interface::Run() {
  while (!g_QuitGame.load()) {
    if (!PumpOneMessage()) break;
  }
}
