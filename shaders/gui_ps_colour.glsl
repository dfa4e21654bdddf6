// The GUI's pixel program without a texture: the vertex colour
#include "ec_io.glsl"

void main() {
  oC0 = vColor0;
}
