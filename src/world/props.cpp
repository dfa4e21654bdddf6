#include "world/props.h"

#include <new>

#include "physics/shapes.h"

Convex* PropUnitBox = nullptr;

bool CreatePropUnitBox() {
  DeletePropUnitBox();
  PropUnitBox = new (std::nothrow) Convex();
  if (!PropUnitBox) return false;
  PropUnitBox->MakeBox(2.0f, 2.0f, 2.0f);  // edge lengths
  return true;
}

void DeletePropUnitBox() {
  delete PropUnitBox;
  PropUnitBox = nullptr;
}
