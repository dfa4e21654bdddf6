/*
 * Picks a view's eye position and fills the renderer's global ViewMatrix.
 */
#include "race/view_setup.h"

#include "race/view_record.h"
#include "render/camera.h"

ViewRecord* BuildViewMatrix(ViewRecord* view) {
  MakeViewMatrix(view->CamRot, view->ShadowPass ? view->CamAltPos : view->CamPos, ViewMatrix);
  return view;
}
