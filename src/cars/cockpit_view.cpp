#include "cars/cockpit_view.h"

void DrawInCarCockpit() {}
