# One static library per subsystem folder. Sources are collected from the
# folder (recursively), so adding a file needs no edit here.

function(ec_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# ec_add_subsystem(<name> [DEPS <targets...>])
# Creates ec_<name> from every .cpp under the current source folder. DEPS
# name the subsystem libraries below it that it uses (never one above: see
# scripts/check-layers) and the third-party targets it calls.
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
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()
