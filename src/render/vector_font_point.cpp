/*
 * Unpacks a stored vertex into floats; the inside marker 0x8000 itself decodes to a fringe offset
 * of 0.
 */
#include "render/vector_font_point.h"

VecFontVertex* DecodeVectorFontPoint(VecFontVertex* out, const VtfVertexRecord* in) {
  out->x = in->x;
  out->y = in->y;
  out->nx = DecodeVectorFontValue(in->nx);
  out->ny = DecodeVectorFontValue(in->ny);
  out->ox = DecodeVectorFontValue(in->ox);
  out->oy = DecodeVectorFontValue(in->oy);
  out->fringe = !(in->ox == 0x8000 && in->oy == 0x8000);
  return out;
}
