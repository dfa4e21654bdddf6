/*
 * Defines the traffic car array, with a count covering just the active cars.
 */
#include "state/traffic_car.h"

TrafficCar* TrafficCarArray = nullptr;
int32_t TrafficCarCount = 0;
