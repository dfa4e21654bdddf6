# Third-party libraries, all from Debian packages (scripts/deps installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.1-c++)
pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbis)
pkg_check_modules(THEORADEC REQUIRED IMPORTED_TARGET theoradec)
# The encoders make the test and demo clips (tools/writers).
pkg_check_modules(MEDIAENC REQUIRED IMPORTED_TARGET theoraenc vorbisenc)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavutil libswscale libswresample)
pkg_check_modules(GL REQUIRED IMPORTED_TARGET gl egl)

if(EC_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(EC_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
