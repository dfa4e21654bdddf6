/*
 * Appends model draw requests for the current view to one global fixed-size array, copying pose
 * and light by value and measuring how far each lies from the camera.
 */
#include "render/models/instance_queue.h"

#include <cmath>
#include <cstring>

#include "state/views.h"

ModelInstanceQueueRecord ModelInstanceQueue;

int QueueModelInstance(float x, float y, float z, float scale, float shadow, float poseBlend, int slot,
                       const float* rotation, const TunnelLight* light, const NodeControl* controls,
                       int startNode, int level, bool glassBroken) {
  if (ModelInstanceQueue.Count >= kModelInstanceCapacity || !ModelAt(slot)) return -1;
  const int index = ModelInstanceQueue.Count;
  ModelInstance& e = ModelInstanceQueue.Entries[index];
  e.Position[0] = x;
  e.Position[1] = y;
  e.Position[2] = z;
  e.Scale = scale;
  e.PoseBlend = poseBlend;
  e.Slot = slot;
  e.StartNode = startNode;
  e.Shadow = shadow;
  // Without a rotation the identity is stored: of the indices 0 to 8, those divisible by 4 are the
  // diagonal.
  if (rotation)
    std::memcpy(e.Rotation, rotation, sizeof e.Rotation);
  else
    for (int i = 0; i < 9; ++i) e.Rotation[i] = i % 4 == 0 ? 1.0f : 0.0f;
  if (light)
    e.Light = *light;
  else
    e.Light = TunnelLight{};
  // Just the pointer is kept, so the caller's records must outlive the entry's stay in the queue.
  e.Controls = controls;
  e.Level = int16_t(level);
  e.GlassBroken = glassBroken ? 1 : 0;
  // With no current view the distance stays 0.
  const float* eye = CurrentView ? CurrentView->CamPos : nullptr;
  double d = 0.0;
  if (eye) {
    double dx = double(x) - eye[0], dy = double(y) - eye[1], dz = double(z) - eye[2];
    d = std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  // Saturating, so a far-off (or NaN) position never wraps the sort key.
  e.CameraDistance = !(d >= 0.0) ? 0 : d >= 2147483647.0 ? 2147483647 : int32_t(d);
  ModelInstanceQueue.Count = index + 1;
  return index;
}
