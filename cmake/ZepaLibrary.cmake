# zepa_library(<name> [<linked library>...])
# Builds <name>/src/**.cpp into a shared library with public headers in
# <name>/include, installs both and writes a pkg-config file for it.
function(zepa_library name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${name}/src/*.cpp")
  # The sources are compiled once (position-independent, internals hidden)
  # into <name>_objects, from which both the shared library <name> and the
  # static twin <name>_static are made: programs that start often (Quor_CLI)
  # link the static one and skip the dynamic symbol lookups.
  add_library(${name}_objects OBJECT ${sources})
  target_include_directories(${name}_objects PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/${name}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_include_directories(${name}_objects PRIVATE "${PROJECT_SOURCE_DIR}/${name}/src")
  set_target_properties(${name}_objects PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  # The signal loops are built at -O3 in the optimised builds: GCC's -O2
  # vectorises only loops that need no check at run time (two arrays of one
  # frame that might overlap, a count not known in advance). No fast-math
  # option comes with it, so the values are the same.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name}_objects PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O3>)
    # Each function in a section of its own, so that a program linking the
    # static twin keeps only the code it calls (see Quor_CLI).
    target_compile_options(${name}_objects PRIVATE -ffunction-sections -fdata-sections)
  endif()
  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_objects>)
  add_library(${name}_static STATIC $<TARGET_OBJECTS:${name}_objects>)
  target_include_directories(${name} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/${name}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_include_directories(${name}_static PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/${name}/include>)
  # Installed, each library finds the ones it links in its own folder. Only
  # the declarations marked <NAME>_API (kesh/Compiler.h) are exported.
  set_target_properties(${name} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
                        INSTALL_RPATH "$ORIGIN")
  if(ARGN)
    # The objects see the headers of the libraries below; each twin links
    # its own kind of them.
    foreach(dep IN LISTS ARGN)
      target_link_libraries(${name}_objects PUBLIC ${dep}_objects)
      target_link_libraries(${name}_static PUBLIC ${dep}_static)
    endforeach()
    target_link_libraries(${name} PUBLIC ${ARGN})
  endif()
  install(TARGETS ${name}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(DIRECTORY "${PROJECT_SOURCE_DIR}/${name}/include/" DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  set(PC_NAME ${name})
  # The prefix is found from the .pc file's own place, so the installed tree
  # may be moved (or installed with --prefix) and still resolve.
  file(RELATIVE_PATH PC_PREFIX_FROM_PCDIR "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  string(REGEX REPLACE "/$" "" PC_PREFIX_FROM_PCDIR "${PC_PREFIX_FROM_PCDIR}")
  set(PC_REQUIRES "")
  foreach(dep IN LISTS ARGN)
    string(APPEND PC_REQUIRES " ${dep}")
  endforeach()
  if(name STREQUAL "quor")
    string(APPEND PC_REQUIRES " libcjson")
  endif()
  configure_file("${PROJECT_SOURCE_DIR}/cmake/library.pc.in" "${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc" DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()

# zepa_program(<name> <linked library>...)
# Builds tools/<name>/*.cpp into a program; skipped while the folder holds no sources.
function(zepa_program name)
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN})
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
