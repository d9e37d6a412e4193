# Instrumentation of the whole build, set before any package is added so that every library, test
# and fuzz target is compiled the same way.
#
#   KORVANE_FUZZ=ON      every object gets libFuzzer's coverage hooks with AddressSanitizer and
#                        UndefinedBehaviorSanitizer, so the fuzzer is guided by, and the sanitizers
#                        watch, the libraries a target calls and not just the target itself.
#   KORVANE_SANITIZE=ON  AddressSanitizer and UndefinedBehaviorSanitizer without the fuzzer, for
#                        running the test suite (scripts/check.sh).
#
# Undefined behaviour stops the program in both: a report that scrolls past in a log is a finding
# nobody sees, and libFuzzer only keeps inputs that crash.
set(korvane_sanitizers address,undefined)
set(korvane_sanitizer_options -fno-omit-frame-pointer -fno-sanitize-recover=all
    -fsanitize-ignorelist=${CMAKE_CURRENT_LIST_DIR}/sanitizer_ignore.txt)
if(KORVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KORVANE_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,${korvane_sanitizers} ${korvane_sanitizer_options})
  add_link_options(-fsanitize=${korvane_sanitizers})
elseif(KORVANE_SANITIZE)
  add_compile_options(-fsanitize=${korvane_sanitizers} ${korvane_sanitizer_options})
  add_link_options(-fsanitize=${korvane_sanitizers})
endif()
