// The software rasterizer's JIT code allocates without frame information, so
// LeakSanitizer can neither attribute nor suppress those blocks. Leak checking
// is therefore off in the binaries that need an OpenGL context; the tests on
// the null device keep it.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=0";
}
