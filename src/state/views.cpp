#include "state/views.h"

ViewRecord ViewRecords[kViewRecordCount];
ViewRecord* CurrentView = &ViewRecords[0];
int32_t Views = 1;
uint8_t RaceLoaded = 0;
