# One static library per subsystem folder. Sources are collected from the
# folder (recursively), so adding a file needs no edit here.
set(EC_SUBSYSTEM_LIBS "" CACHE INTERNAL "")

function(ec_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# ec_add_subsystem(<name> [DEPS <targets...>])
# Creates ec_<name> from every .cpp under the current source folder. DEPS name
# only third-party targets: subsystem libraries are linked together as one
# group by ec_link_all_subsystems, so they need no edges between them.
function(ec_add_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  set(target ec_${name})
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    ec_warnings(${target})
    set(EC_SUBSYSTEM_LIBS ${EC_SUBSYSTEM_LIBS} ${target} CACHE INTERNAL "")
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Links every subsystem library into <target> as one group, so that the few
# upward calls between subsystems resolve whatever the order.
function(ec_link_all_subsystems target)
  set(libs ${EC_SUBSYSTEM_LIBS})
  list(JOIN libs "," joined)
  if(joined)
    target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${joined}>")
  endif()
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PRIVATE
    PkgConfig::SDL2 PkgConfig::LUA PkgConfig::OGG PkgConfig::VORBIS
    PkgConfig::THEORADEC PkgConfig::FFMPEG PkgConfig::GL Threads::Threads)
endfunction()
