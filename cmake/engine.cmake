# Shared build settings of the engine's targets.

option(VEL_FUZZ "Build for fuzzing by hand: every library instrumented, fuzz targets linked with libFuzzer (clang only)" OFF)
if(VEL_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "VEL_FUZZ needs clang (the fuzz preset chooses it)")
endif()

add_library(vel_build_flags INTERFACE)
target_compile_options(vel_build_flags INTERFACE -Wall -Wextra $<$<BOOL:${VEL_WERROR}>:-Werror>)
# No fused multiply-adds: clang forms them where it folds constants but not
# in code for a processor without them, so a result would depend on the
# optimisation level; GCC does the same in ISO mode.
target_compile_options(vel_build_flags INTERFACE -ffp-contract=off)
if(VEL_FUZZ)
  # The code under test carries the coverage the fuzzer steers by, not only the harness.
  target_compile_options(vel_build_flags INTERFACE -fsanitize=fuzzer-no-link)
  target_link_options(vel_build_flags INTERFACE -fsanitize=fuzzer-no-link)
endif()
# Line tables are all a sanitizer report or a crash backtrace needs; full
# debug information costs CI a fifth of its compile time for nothing it reads.
option(VEL_LINE_TABLES_ONLY "Debug information as line tables only (-g1)" OFF)
if(VEL_LINE_TABLES_ONLY)
  target_compile_options(vel_build_flags INTERFACE -g1)
endif()
# A unity build includes every source into a generated file, and GCC takes a
# class of an included file that holds an anonymous namespace's type for a
# header's, which it warns of: the other builds still check headers for it.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(vel_build_flags INTERFACE -Wno-subobject-linkage)
endif()
# Debian's addr2line names the generated unit, not the file it includes, from
# clang's DWARF 5 line tables; the exit leak report's addresses are read with it.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(vel_build_flags INTERFACE -fdebug-default-version=4)
endif()
if(VEL_SANITIZE)
  target_compile_options(vel_build_flags INTERFACE -fsanitize=${VEL_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(vel_build_flags INTERFACE -fsanitize=${VEL_SANITIZE})
endif()
# clang links its ThreadSanitizer runtime whole into every program, and with
# it an operator new and delete, which the engine defines itself (core): the
# programs link the runtime but not its C++ part, so the engine's stand, as
# they do over GCC's shared runtime. The sound's lock-free stacks exchange a
# 16-byte head: with cmpxchg16b allowed, clang makes it an instruction the
# sanitizer sees, not a call into libatomic it cannot see synchronise.
if(VEL_SANITIZE STREQUAL "thread" AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(vel_build_flags INTERFACE -mcx16)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.tsan-x86_64.a
                  OUTPUT_VARIABLE vel_tsan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  target_link_options(vel_build_flags INTERFACE -fno-sanitize-link-runtime LINKER:--whole-archive ${vel_tsan_runtime}
                      LINKER:--no-whole-archive LINKER:--dynamic-list=${vel_tsan_runtime}.syms)
endif()

# Every program links large static libraries: mold, else lld, links them in a
# fraction of the default linker's time where one is installed.
include(CheckLinkerFlag)
foreach(linker mold lld)
  check_linker_flag(CXX -fuse-ld=${linker} VEL_LINKER_${linker})
  if(VEL_LINKER_${linker})
    add_link_options(-fuse-ld=${linker})
    break()
  endif()
endforeach()

# The programs of the threaded tests, the ones the ThreadSanitizer build needs:
# "cmake --build --preset tsan" builds this target and what it links only.
add_custom_target(threaded_tests)

# vel_library(name SOURCES ... DEPS ...): one library per subsystem folder.
# Its headers are reached as "<folder>/<module>/<file>.h", but only by the
# targets that link it: each library gets an include root of its own in the
# build tree holding one link to its folder, so a wrong-way include fails to build.
function(vel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/include/${name})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  vel_precompiled_headers(${name} code)
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC vel_build_flags ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# Every GoogleTest case is a CTest test of its own, so "ctest -R" picks single
# cases and each runs in a fresh process. A process each costs: the sanitizer
# builds spend most of their test time starting programs, and each program is
# also run once at build time to list its cases. CI turns this off, and each
# program runs all its cases in one process, under a limit for the whole
# program (a case's TIMEOUT no longer applies alone).
option(VEL_TEST_EACH_CASE "Register every GoogleTest case as a CTest test of its own" ON)
set(VEL_TEST_PROGRAM_TIMEOUT 1800 CACHE STRING "Seconds a whole test program may run when VEL_TEST_EACH_CASE is off")

# The test programs' own code is compiled like the code it tests unless this
# names other options: CI compiles it at -O0, which takes nearly a third less time
# than -O2, while the libraries under test keep the build type's. The code
# tests share, the seed generators, the fuzz targets run on their corpus and
# the benchmarks count as test code.
set(VEL_TEST_CODE_OPTIMIZATION "" CACHE STRING "Optimisation options for the test programs' own sources (e.g. -O0)")

# vel_test(name SOURCES ... DEPS ... [LABELS ...] [RESOURCE_LOCK name] [FIXTURES name] [ENVIRONMENT VAR=value]
# [TIMEOUT seconds] [GPU]): a GoogleTest executable registered with CTest. TIMEOUT replaces the presets' limit
# for a program whose tests draw many frames on the CPU, which a loaded two-core machine takes long over. Tests that share a RESOURCE_LOCK (a fixed port, say) never
# run at once; with FIXTURES they run after the CTest steps that set that fixture up. ENVIRONMENT gives the tests
# a path of the build tree at run time: compiled in, it would make every checkout's objects differ for ccache.
# One variable only, and not with GPU: GoogleTest's discovery splits a list of them.
# A folder that sets VEL_TEST_WORKING_DIRECTORY runs its tests there rather than in its binary dir.
# A program labelled "threaded" joins threaded_tests, which the ThreadSanitizer build builds.
# GPU tests draw on Mesa (they pick SDL's offscreen driver themselves). Mesa's drivers are
# unloaded at exit with blocks still allocated in them, which LeakSanitizer can
# neither attribute nor suppress, so leak checking is off for those tests only.
function(vel_test name)
  cmake_parse_arguments(ARG "GPU" "RESOURCE_LOCK;FIXTURES;ENVIRONMENT;TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT VEL_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE vel_build_flags ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_options(${name} PRIVATE ${VEL_TEST_CODE_OPTIMIZATION})
  # A test program is never installed, so it needs no address randomisation:
  # linked position-dependent it carries no relocations for the loader, which
  # makes a sanitizer build's links a tenth to a fifth shorter.
  target_link_options(${name} PRIVATE -no-pie)
  vel_precompiled_headers(${name} test)
  set(props "")
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if(ARG_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  if(ARG_FIXTURES)
    list(APPEND props FIXTURES_REQUIRED "${ARG_FIXTURES}")
  endif()
  # A program given a limit of its own is one of the long ones: CTest starts
  # the costliest first, which keeps them off the end of a parallel run in a
  # fresh build tree, one without the costs of a run before.
  if(ARG_TIMEOUT)
    list(APPEND props TIMEOUT "${ARG_TIMEOUT}" COST "${ARG_TIMEOUT}")
  endif()
  if(ARG_GPU AND ARG_ENVIRONMENT)
    message(FATAL_ERROR "vel_test(${name}): ENVIRONMENT cannot be combined with GPU")
  endif()
  if(ARG_GPU)
    list(APPEND props ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  elseif(ARG_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  if("threaded" IN_LIST ARG_LABELS)
    add_dependencies(threaded_tests ${name})
  endif()
  set(where "")
  if(VEL_TEST_WORKING_DIRECTORY)
    set(where WORKING_DIRECTORY ${VEL_TEST_WORKING_DIRECTORY})
  endif()
  if(NOT VEL_TEST_EACH_CASE)
    add_test(NAME ${name} COMMAND ${name} ${where})
    if(props)
      set_tests_properties(${name} PROPERTIES ${props})
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${VEL_TEST_PROGRAM_TIMEOUT})
  elseif(props)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${where} PROPERTIES ${props})
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 ${where})
  endif()
endfunction()

# vel_precompiled_headers(target code|test|support): at -O0 a file spends most of its
# compile time reading the standard library's headers, and a test file also
# GoogleTest's, so with VEL_PRECOMPILED_HEADERS those are compiled once, into
# one precompiled header for code and one for tests, and every library and
# test program reuses them (code that only checks has a third when it is
# compiled with other optimisation options than the code's). Off by default:
# a precompiled header is built anew in every build, so the compiler cache
# could no longer serve files across checkouts.
option(VEL_PRECOMPILED_HEADERS "Compile the common standard and GoogleTest headers once for every target" OFF)
if(VEL_PRECOMPILED_HEADERS)
  # GTK's flags bring -pthread, which defines _REENTRANT, and a precompiled
  # header serves only files compiled with the same definitions: all get it.
  target_compile_options(vel_build_flags INTERFACE -pthread)
  # GCC 12 loses a header's "#pragma GCC diagnostic" through a precompiled
  # header, and libstdc++'s char_traits.h turns these three off for the string
  # copies it inlines (false positives at -O2): the build turns them off in
  # its place. Builds without the option still report them.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(vel_build_flags INTERFACE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
endif()
set(vel_common_headers <algorithm> <atomic> <cmath> <cstddef> <cstdint> <cstdio> <cstring> <functional> <map>
    <memory> <mutex> <new> <string> <type_traits> <utility> <vector>)
function(vel_precompiled_headers target kind)
  if(NOT VEL_PRECOMPILED_HEADERS OR VEL_FUZZ)
    return()
  endif()
  set(header vel_${kind}_header)
  if(NOT TARGET ${header})
    set(source ${PROJECT_BINARY_DIR}/${header}.cpp)
    if(NOT EXISTS ${source})
      file(WRITE ${source} "// The unit the precompiled ${kind} header is made for.\n")
    endif()
    add_library(${header} OBJECT EXCLUDE_FROM_ALL ${source})
    target_link_libraries(${header} PRIVATE vel_build_flags)
    if(kind STREQUAL "test")
      target_link_libraries(${header} PRIVATE GTest::gtest)
      target_compile_options(${header} PRIVATE ${VEL_TEST_CODE_OPTIMIZATION})
      target_precompile_headers(${header} PRIVATE ${vel_common_headers} <chrono> <filesystem> <fstream> <random>
                                <thread> <gtest/gtest.h>)
    elseif(kind STREQUAL "support")
      target_compile_options(${header} PRIVATE ${VEL_TEST_CODE_OPTIMIZATION})
      target_precompile_headers(${header} PRIVATE ${vel_common_headers})
    else()
      target_precompile_headers(${header} PRIVATE ${vel_common_headers})
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${header})
endfunction()

# vel_test_code(target): a target of code that only checks, compiled with the
# tests' optimisation options over the precompiled header that matches them.
function(vel_test_code target)
  target_compile_options(${target} PRIVATE ${VEL_TEST_CODE_OPTIMIZATION})
  if(VEL_TEST_CODE_OPTIMIZATION)
    vel_precompiled_headers(${target} support)
  else()
    vel_precompiled_headers(${target} code)
  endif()
endfunction()

# vel_test_support(name SOURCES ... DEPS ...): code that several test programs,
# seed generators or benchmarks share, compiled once. An object library, so its
# objects go whole into every program that links it, static registrations
# included (only those that name it: one such library linking another does not
# pass the other's objects on); its headers are found by file name in the
# folders of its sources.
function(vel_test_support name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} OBJECT EXCLUDE_FROM_ALL ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC vel_build_flags ${ARG_DEPS})
  vel_test_code(${name})
  set(folders "")
  foreach(source IN LISTS ARG_SOURCES)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE path)
    cmake_path(GET path PARENT_PATH folder)
    list(APPEND folders ${folder})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  target_include_directories(${name} PUBLIC ${folders})
endfunction()

# vel_test_comma_locale(test): runs a test executable once more under the
# comma-decimal locale that fs builds (target fs_text_locale), as "<test>.de_DE".
# The tests give the same results: text is read and written in the C locale.
function(vel_test_comma_locale test)
  if(NOT VEL_TESTS)
    return()
  endif()
  add_dependencies(${test} fs_text_locale)
  add_test(NAME ${test}.de_DE COMMAND ${test})
  set_tests_properties(${test}.de_DE PROPERTIES
    ENVIRONMENT "LOCPATH=${PROJECT_BINARY_DIR}/locale;LC_ALL=de_DE.UTF-8;VEL_TEST_LOCALE=de_DE.UTF-8")
endfunction()

# vel_fuzz(name SOURCES ... DEPS ... CORPUS dirs...): a target defining
# LLVMFuzzerTestOneInput. Built with VEL_FUZZ=ON it links libFuzzer for fuzzing
# by hand; otherwise a small driver runs it over the corpus files, and CTest
# runs that over the seed corpus so every build proves the target works.
function(vel_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;CORPUS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE vel_build_flags ${ARG_DEPS})
  if(VEL_FUZZ)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_link_libraries(${name} PRIVATE vel_fuzz_driver)
    vel_test_code(${name})
    if(VEL_TESTS AND ARG_CORPUS)
      add_test(NAME ${name}.corpus COMMAND ${name} ${ARG_CORPUS})
    endif()
  endif()
endfunction()
