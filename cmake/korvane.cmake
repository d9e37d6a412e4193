# Helpers shared by every package's CMakeLists.txt.
#
#   korvane_library(NAME [DEPS public...] [PRIVATE_DEPS private...])
#     A static library from src/**/*.cpp with include/ public and src/ private;
#     an INTERFACE library when the package has no sources.
#   korvane_tests(NAME [DISPLAY] [DEPS ...] [SOURCES ...] [LABELS ...])
#     NAME_tests from tests/*.cpp (or SOURCES), linked with the library and GoogleTest,
#     registered with CTest per test case. DISPLAY: the tests open windows on the shared X
#     server, so they never run beside other window tests (overlapping windows spoil read-backs
#     and injected input).

add_library(korvane_warnings INTERFACE)
target_compile_options(korvane_warnings INTERFACE -Wall -Wextra -Wpedantic)
if(KORVANE_WERROR)
  target_compile_options(korvane_warnings INTERFACE -Werror)
endif()

function(korvane_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.c)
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
  cmake_parse_arguments(ARG "DISPLAY" "" "DEPS;SOURCES;LABELS" ${ARGN})
  if(ARG_SOURCES)
    set(tests ${ARG_SOURCES})
  else()
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  endif()
  add_executable(${name}_tests ${tests})
  target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name}_tests PRIVATE ${name} ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main korvane_warnings)
  set(labels ${name} ${ARG_LABELS})
  set(extra_properties)
  if(ARG_DISPLAY)
    set(extra_properties RESOURCE_LOCK x11-display)
  endif()
  gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 120
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES LABELS "${labels}" TIMEOUT 600 ${extra_properties})
endfunction()
