# The physics comparison links the reference engine (Debian's libbullet-dev);
# nothing else in the project does.
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
target_link_libraries(${name} PRIVATE PkgConfig::BULLET)
