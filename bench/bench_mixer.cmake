# The mixer comparison links the reference software mixer (Debian's
# libopenal-dev, through its loopback device); nothing else in the project does.
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
target_link_libraries(${name} PRIVATE PkgConfig::OPENAL)
