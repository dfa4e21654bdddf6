/*
 * Defines the shared key-path arrays and counts, empty at program start.
 */
#include "state/path_object_records.h"

PathObject* PathObjects = nullptr;
int32_t PathObjectCount = 0;
PathKey* PathKeys = nullptr;
int32_t PathKeyCount = 0;
