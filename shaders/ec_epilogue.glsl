// Epilogue of every program of the graphics layer: the real entry point,
// wrapped around the program's own main.
#undef main

#ifdef EC_VERTEX_SHADER
void main() {
  gl_PointSize = 1.0;
  ec_program_main();
  // Pixel centres lie on integer coordinates as in Direct3D 9.
  gl_Position.xy += ec_HalfPixel * gl_Position.w;
}
#endif

#ifdef EC_PIXEL_SHADER
void main() {
  ec_program_main();
#ifndef EC_NO_ALPHA_TEST
  // Alpha test on the 8-bit alpha of render target 0. The device also
  // compiles every pixel program without it (EC_NO_ALPHA_TEST) for draws with
  // the test off: a program that may discard keeps the rasteriser from
  // writing depth before it shades.
  if (ec_AlphaFunc > 0 && ec_AlphaFunc < 8) {
    int a = int(clamp(oC0.a, 0.0, 1.0) * 255.0 + 0.5);
    bool pass = ec_AlphaFunc == 2 ? a < ec_AlphaRef
              : ec_AlphaFunc == 3 ? a == ec_AlphaRef
              : ec_AlphaFunc == 4 ? a <= ec_AlphaRef
              : ec_AlphaFunc == 5 ? a > ec_AlphaRef
              : ec_AlphaFunc == 6 ? a != ec_AlphaRef
              : ec_AlphaFunc == 7 ? a >= ec_AlphaRef
              : false;
    if (!pass) discard;
  }
#endif
}
#endif
