#pragma once

#include <cstdint>

struct AutoStruct;
struct Haenger;
struct TunnelLight;

// Car drawing. Once per frame UpdateCarShading eases every car's shade
// toward its in-shadow test and moves the dirt of its models. Per view,
// after the view's camera and frustum are set, PrepareCarModelsForView
// decides which cars the view shows and hands their body, wheel and driver
// models to the model-instance queue (PoseCarForDraw), then queues the
// other moving models (props, traffic, trailers, trains, helicopters). The
// level renderer draws the queue, then calls DrawCars for the ground
// shadows and DrawTrailers.

// Beyond these distances from the camera a car is not drawn (view-distance
// levels 0 and 1, and level 2).
constexpr float kCarDrawRangeFar = 4000.0f;
constexpr float kCarDrawRangeNear = 2500.0f;

void UpdateCarShading();
void PrepareCarModelsForView();
void PoseCarForDraw(AutoStruct* car);
void DrawCars();
void DrawCarGroundShadow(AutoStruct* car);
void ResetCarModelNodes(AutoStruct* car);
void DrawTrailers();
// The light of the lamp nearest the car (GetNearestLampInfluence) written
// into `storage`; null when no lamp is in reach.
const TunnelLight* CarLampLight(const AutoStruct& car, TunnelLight* storage);

// The script method Car:SetDirt: the car gets dirty (true) or is cleaned.
void SetCarDirt(AutoStruct* car, bool dirty);

// The developer suspension display: 0 off, 1 travels 0, 2 the largest
// travel, 3 the smallest.
extern int32_t SuspensionDisplayMode;

// Queues one trailer's model for the current view when its car was drawn.
void PoseTrailerForDraw(int32_t slot);

// A ground shadow: the quad of four corners (front left, front right, rear
// left, rear right) around its centre (world units), opaque black, fading
// out with the texture's alpha; blended, no depth writes. Shared by cars
// and traffic cars.
namespace platform::gfx {
class Texture;
}
void DrawGroundShadowQuad(const float corners[5][3], platform::gfx::Texture* texture);

// The ground shadow's corners (front left, front right, rear left, rear
// right) and centre, world units, as DrawCarGroundShadow draws them; false
// when the car has none (no wheel on the ground, no body model).
bool CarGroundShadowQuad(const AutoStruct& car, float corners[5][3]);
// The four corners of a trailer's ground shadow and its centre (world
// units), from where its four ground probes hit; false unless all hit.
bool TrailerGroundShadowQuad(const Haenger& trailer, float corners[5][3]);
