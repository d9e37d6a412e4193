# Helpers shared by every package's CMakeLists.txt.
#
#   korvane_library(NAME [DEPS public...] [PRIVATE_DEPS private...])
#     A static library from src/**/*.cpp with include/ public and src/ private;
#     an INTERFACE library when the package has no sources. Of the system-specific folders
#     (src/posix and src/native/x11, src/windows and src/native/win32) only the target system's
#     are built.
#   korvane_tests(NAME [DISPLAY] [DEPS ...] [SOURCES ...] [LABELS ...])
#     NAME_tests from tests/*.cpp (or SOURCES), linked with the library and GoogleTest,
#     registered with CTest per test case. DISPLAY: the tests open windows on the shared X
#     server, so they never run beside other window tests (overlapping windows spoil read-backs
#     and injected input). Tests in tests/posix or tests/windows run on that system only.
#   korvane_display_test_program(TARGET LABEL)
#     Registers a GoogleTest program built apart from korvane_tests whose cases draw on the
#     shared X server: per case, or as one test under the emulator, where listing the cases would
#     start the program once per build.

# The folders, below a package's src/ or tests/, whose sources belong to one target system.
if(WIN32)
  set(KORVANE_SYSTEM_FOLDERS windows native/win32)
  set(KORVANE_OTHER_SYSTEM_FOLDERS posix native/x11)
else()
  set(KORVANE_SYSTEM_FOLDERS posix native/x11)
  set(KORVANE_OTHER_SYSTEM_FOLDERS windows native/win32)
endif()

# Drops from `list_var` the sources below `root` that belong to another target system.
function(korvane_keep_target_system_sources list_var root)
  set(kept ${${list_var}})
  foreach(folder IN LISTS KORVANE_OTHER_SYSTEM_FOLDERS)
    list(FILTER kept EXCLUDE REGEX "^${root}/${folder}/")
  endforeach()
  set(${list_var} ${kept} PARENT_SCOPE)
endfunction()

add_library(korvane_warnings INTERFACE)
target_compile_options(korvane_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(KORVANE_WERROR)
  target_compile_options(korvane_warnings INTERFACE -Werror)
endif()

function(korvane_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
  korvane_keep_target_system_sources(sources ${CMAKE_CURRENT_SOURCE_DIR}/src)
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                               PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS} korvane_warnings)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

function(korvane_tests name)
  cmake_parse_arguments(ARG "DISPLAY" "" "DEPS;SOURCES;LABELS;APART" ${ARGN})
  if(ARG_SOURCES)
    set(tests ${ARG_SOURCES})
  else()
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    foreach(folder IN LISTS KORVANE_SYSTEM_FOLDERS)
      file(GLOB system_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/${folder}/*.cpp)
      list(APPEND tests ${system_tests})
    endforeach()
  endif()
  add_executable(${name}_tests ${tests})
  target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main korvane_warnings)
  set(labels ${name} ${ARG_LABELS})
  set(extra_properties)
  if(ARG_DISPLAY)
    set(extra_properties RESOURCE_LOCK x11-display)
  endif()
  if(CMAKE_CROSSCOMPILING)
    # Listing the cases means starting the program under the emulator once per build, so the
    # cases run together in one process. A case that opens a real window takes the process's one
    # window state, so each of those runs in a process of its own, as on Linux; they are read
    # from the sources rather than from the program.
    set(window_cases)
    if(ARG_DISPLAY)
      foreach(source IN LISTS tests)
        file(READ ${source} text)
        if(NOT text MATCHES "start_event_loop\\(")
          continue()
        endif()
        # Input injected through the system's queue goes to whatever window is in front or under
        # the pointer, and other test programs open windows too (the launcher's own, say): these
        # cases run with nothing beside them.
        set(serial)
        if(text MATCHES "SendInput\\(")
          set(serial RUN_SERIAL ON)
        endif()
        file(STRINGS ${source} declarations REGEX "^TEST(_F|_P)?\\([A-Za-z0-9_]+, *[A-Za-z0-9_]+\\)")
        foreach(declaration IN LISTS declarations)
          string(REGEX REPLACE "^TEST(_F|_P)?\\(([A-Za-z0-9_]+), *([A-Za-z0-9_]+)\\).*" "\\2.\\3" case
                 ${declaration})
          list(APPEND window_cases ${case})
          add_test(NAME ${name}.${case} COMMAND ${name}_tests --gtest_filter=${case}:*/${case}/*
                   WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
          set_tests_properties(${name}.${case} PROPERTIES LABELS "${labels}" TIMEOUT 600 ${extra_properties}
                                                           ${serial})
        endforeach()
      endforeach()
    endif()
    # The suites named APART spend their time waiting (for time-outs, say) and run in a process of
    # their own each, so that CTest runs them beside the rest.
    foreach(suite IN LISTS ARG_APART)
      list(APPEND window_cases ${suite}.*)
      add_test(NAME ${name}.${suite} COMMAND ${name}_tests --gtest_filter=${suite}.*
               WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
      set_tests_properties(${name}.${suite} PROPERTIES LABELS "${labels}" TIMEOUT 600)
    endforeach()
    set(others)
    if(window_cases)
      list(JOIN window_cases ":" excluded)
      set(others --gtest_filter=-${excluded})
    endif()
    add_test(NAME ${name}_tests COMMAND ${name}_tests ${others} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name}_tests PROPERTIES LABELS "${labels}" TIMEOUT 600)
    return()
  endif()
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 120
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES LABELS "${labels}" TIMEOUT 600 ${extra_properties})
endfunction()

function(korvane_display_test_program target label)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME ${target} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${target} PROPERTIES LABELS ${label} TIMEOUT 600 RESOURCE_LOCK x11-display)
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                         PROPERTIES LABELS "${label}" TIMEOUT 600 RESOURCE_LOCK x11-display)
  endif()
endfunction()
