/*
 * Defines the tuning values with their starting settings; they stay changeable while running.
 */
#include "cars/car_tuning.h"

float DefoCar = 2.0f;
float DefoTraff = 8.0f;
float DefoTrail = 8.0f;
float Explosion = 50.0f;
float SWaveLvl = 45.0f;
float FakedBrakeGrip = 1.17f;
uint8_t RealisticGrip = 0;
float VbaStart = 0.3f;
float VbaDuration = 0.5f;
