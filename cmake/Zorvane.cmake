# Helpers shared by every CMakeLists.txt of the project.
include(GoogleTest)

# zv_pkg(<module>...): makes PkgConfig::<module> available once, for any folder.
function(zv_pkg)
  foreach(mod IN LISTS ARGN)
    if(NOT TARGET PkgConfig::${mod})
      pkg_check_modules(${mod} REQUIRED IMPORTED_TARGET GLOBAL ${mod})
    endif()
  endforeach()
endfunction()

# zv_library(<name> [DEPS targets...] [PKG pkg-config modules...])
# One static library from every .cpp below the calling folder. Headers are included from src/ as
# "platform/core/Dispatch.h", "engine/GeneralSettings.h" and so on.
function(zv_library name)
  cmake_parse_arguments(A "" "" "DEPS;PKG" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  zv_pkg(${A_PKG})
  set(pkgs "")
  foreach(mod IN LISTS A_PKG)
    list(APPEND pkgs PkgConfig::${mod})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources} ${headers})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${A_DEPS} ${pkgs})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${A_DEPS} ${pkgs})
  endif()
endfunction()

# zv_test(<name> SOURCES files... [DEPS targets...] [QPA offscreen|xcb] [LOCK resources...]
#         [TIMEOUT seconds] [SERIAL] [WHOLE] [LAUNCHER command] [LABEL label])
# A GoogleTest executable whose cases CTest lists one by one at test time (inside the private test
# environment that scripts/test starts). QPA picks the Qt platform (offscreen by default, xcb for tests
# on the Xvfb display). LOCK names shared resources ("pulse", "xserver", "dbus") whose tests must not run
# at the same time as other tests holding the same lock. WHOLE also runs the binary with all its cases in
# one process (test "<name>.AllInOneProcess"): what one case leaves behind (a window being destroyed, a
# queued call) then meets the next, as in the program, where a run of one case per process hides it.
# LAUNCHER runs the executable through a command (tests/support/in-netns: in a network namespace of its
# own), for listing its cases and for each case. LABEL "desktop" marks the tests that scripts/test also
# runs under a window manager with a tray, without and with a compositor.
# A test without the "pulse" lock finds no sound server (its address points at nothing): the program's
# devices that it would build there, or a stream it would open, would meet the test that holds the lock.
set(ZV_NO_SOUND_SERVER "PULSE_SERVER=set:unix:/nonexistent/zorvane-no-server")
function(zv_test name)
  cmake_parse_arguments(A "SERIAL;WHOLE" "QPA;TIMEOUT;LAUNCHER;LABEL" "SOURCES;DEPS;LOCK" ${ARGN})
  if(NOT A_QPA)
    set(A_QPA offscreen)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 120)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE zv_test_support ${A_DEPS})
  target_compile_options(${name} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/support/QtPrinters.h)
  if(A_LAUNCHER)
    # The test discovery runs an executable through its emulator, and so does every case it adds.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${A_LAUNCHER})
  endif()
  set(props ENVIRONMENT "QT_QPA_PLATFORM=${A_QPA}" TIMEOUT ${A_TIMEOUT})
  if(A_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  if(A_LABEL)
    list(APPEND props LABELS ${A_LABEL})
  endif()
  if(NOT "pulse" IN_LIST A_LOCK)
    list(APPEND props ENVIRONMENT_MODIFICATION "${ZV_NO_SOUND_SERVER}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ${props})
  if(A_WHOLE)
    add_test(NAME ${name}.AllInOneProcess COMMAND ${name})
    set_tests_properties(${name}.AllInOneProcess PROPERTIES ${props})
    if(A_LOCK)
      set_tests_properties(${name}.AllInOneProcess PROPERTIES RESOURCE_LOCK "${A_LOCK}")
    endif()
  endif()
  if(A_LOCK)
    # The discovered tests' properties pass through a flat argument list, which cannot carry a list value
    # such as "xserver;pulse". The locks are set by a second include file that ctest reads after the one
    # that discovers the tests (it defines ${name}_TESTS).
    list(JOIN A_LOCK ";" locks)
    set(lock_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_locks.cmake")
    file(WRITE "${lock_file}"
         "foreach(t IN LISTS ${name}_TESTS)\n"
         "  set_tests_properties(\"\${t}\" PROPERTIES RESOURCE_LOCK \"${locks}\")\n"
         "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${lock_file}")
  endif()
endfunction()
