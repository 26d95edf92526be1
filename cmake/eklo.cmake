# Helpers shared by every package folder.
#
#   eklo_library(NAME SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
#       A static library whose headers are included as "pkg/sub/file.h" from the repository root.
#       DEPS are the libraries its headers include (users get them too); PRIVATE_DEPS those only
#       its .cpp files include. scripts/check-deps.sh holds every include to the link graph.
#   eklo_interface(NAME HEADERS ... [DEPS ...])
#       A header-only library (an INTERFACE target): users link it by name like any other.
#   eklo_test(NAME SOURCES ... [DEPS ...] [LABELS unit|db|gui|net ...] [MAIN qt|gui])
#       A GoogleTest executable registered as one CTest test. MAIN gui gives a QApplication
#       (offscreen in the test command), qt a QCoreApplication; both are the shared test main.
#   eklo_fuzzer(NAME SOURCES ... [DEPS ...] [CORPUS dir] [RUNS n])
#       A libFuzzer target, built and run (as a CTest test labelled fuzz) only in the sanitized clang build:
#       n inputs (a run of about 10-40 s) from a fixed seed, the same inputs on every machine.
#   eklo_bench(NAME SOURCES ... [DEPS ...])
#       A Google Benchmark executable, run by scripts/bench.sh.

set(EKLO_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wcast-align
    -Woverloaded-virtual -Wnull-dereference -Wimplicit-fallthrough)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(REMOVE_ITEM EKLO_WARNINGS -Wshadow=local)
  list(APPEND EKLO_WARNINGS -Wno-gnu-zero-variadic-macro-arguments)
endif()

function(eklo_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${EKLO_WARNINGS})
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  set_property(GLOBAL APPEND PROPERTY EKLO_PCH_LIBRARIES ${name})
endfunction()

function(eklo_interface name)
  cmake_parse_arguments(A "" "" "HEADERS;DEPS" ${ARGN})
  add_library(${name} INTERFACE)
  target_sources(${name} INTERFACE FILE_SET HEADERS BASE_DIRS ${PROJECT_SOURCE_DIR} FILES ${A_HEADERS})
  target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} INTERFACE ${A_DEPS})
  # CMake's file API leaves header-only libraries out; scripts/check-deps.sh reads their headers here.
  foreach(header ${A_HEADERS})
    set_property(GLOBAL APPEND PROPERTY EKLO_INTERFACE_HEADERS "${name}=${CMAKE_CURRENT_SOURCE_DIR}/${header}")
  endforeach()
endfunction()

function(eklo_test name)
  cmake_parse_arguments(A "" "MAIN;WINDOW_MANAGER" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT A_MAIN)
    set(A_MAIN qt)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE ${EKLO_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} eklo_testing_${A_MAIN} GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE EKLO_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
  set_property(GLOBAL APPEND PROPERTY EKLO_PCH_TESTS ${name})
  if(NOT A_LABELS)
    set(A_LABELS unit)
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  # Each test program keeps its per-user files in a folder of its own, never in the user's. The
  # tests run side by side on every core, where Tesseract's spinning OpenMP threads slow each other
  # down many times over, so each test reads with one thread. The PDF writers set text in WenQuanYi
  # and DejaVu (packages of the test command) whatever other fonts the machine has or installs
  # meanwhile; the tests about the forms of CJK fonts choose theirs (eklo_core/testing/pinned_fonts.h).
  set(font_folders "EKLO_FONT_DIRS=/usr/share/fonts/truetype/wqy:/usr/share/fonts/truetype/dejavu")
  set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}" TIMEOUT 600
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;EKLO_DATA_HOME=${CMAKE_CURRENT_BINARY_DIR}/${name}.data;OMP_THREAD_LIMIT=1;${font_folders}")
  # WINDOW_MANAGER names (as a GoogleTest filter) the window tests that run a second time on an X
  # server of their own with a real window manager, which frames the windows as a desktop does.
  if(A_WINDOW_MANAGER)
    add_test(NAME ${name}_window_manager
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/under-window-manager.sh $<TARGET_FILE:${name}> --gtest_brief=1
                     --gtest_filter=${A_WINDOW_MANAGER})
    set_tests_properties(${name}_window_manager PROPERTIES LABELS "${A_LABELS};window_manager" TIMEOUT 600
        ENVIRONMENT "EKLO_DATA_HOME=${CMAKE_CURRENT_BINARY_DIR}/${name}.window_manager.data;OMP_THREAD_LIMIT=1;${font_folders}")
  endif()
endfunction()

function(eklo_fuzzer name)
  cmake_parse_arguments(A "" "CORPUS;RUNS" "SOURCES;DEPS" ${ARGN})
  if(NOT EKLO_SANITIZE OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    return()
  endif()
  if(NOT A_RUNS)
    message(FATAL_ERROR "eklo_fuzzer(${name}): RUNS is required")
  endif()
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  set(seeds "")
  if(A_CORPUS)
    set(seeds ${A_CORPUS})
  endif()
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
                   ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${name}> -DWORK=${work} -DSEEDS=${seeds}
                   -DRUNS=${A_RUNS} -DARCH=${CMAKE_HOST_SYSTEM_PROCESSOR} -P ${PROJECT_SOURCE_DIR}/cmake/run_fuzzer.cmake)
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 900)
endfunction()

function(eklo_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT EKLO_BUILD_BENCH)
    return()
  endif()
  # Every benchmark ends with the message of an exception that escapes it (eklo_core/testing/bench_guard.cpp).
  add_executable(${name} ${A_SOURCES} $<TARGET_OBJECTS:eklo_bench_guard>)
  target_compile_options(${name} PRIVATE ${EKLO_WARNINGS})
  target_link_libraries(${name} PRIVATE ${A_DEPS} eklo_core benchmark::benchmark)
  set_property(GLOBAL APPEND PROPERTY EKLO_BENCHMARKS ${name})
endfunction()
