# Shared build helpers: warnings, precompiled headers and source globbing per layer, and the
# settings that keep the build quick (linker, debug information).

# lld links these programs several times faster than the default linker (their debug
# information is most of what a link moves).
option(ALTRIX_LLD "Link with lld when the compiler can use it" ON)
if(ALTRIX_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld ALTRIX_HAVE_LLD)
  if(ALTRIX_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# A compiler cache, when the machine has one: a second build of the same sources, in this folder
# or in another clone of it (CI's), compiles only what changed (cmake/ccache-launcher).
option(ALTRIX_CCACHE "Compile through ccache when it is installed" ON)
if(ALTRIX_CCACHE)
  find_program(ALTRIX_CCACHE_PROGRAM ccache)
  # (Its cache lives in the home folder unless CCACHE_DIR says otherwise.)
  if(ALTRIX_CCACHE_PROGRAM AND (DEFINED ENV{HOME} OR DEFINED ENV{CCACHE_DIR}))
    set(CMAKE_CXX_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/ccache-launcher ${PROJECT_SOURCE_DIR}
        ${ALTRIX_CCACHE_PROGRAM})
  endif()
endif()

# Debug information of the builds that carry it (RelWithDebInfo, Debug): "full", or "lines"
# (line tables only: stack traces and sanitizer reports still name files and lines, the build
# takes about a sixth less time). The generated code is the same either way.
set(ALTRIX_DEBUG_INFO full CACHE STRING "Debug information: full, or lines (line tables only)")
set_property(CACHE ALTRIX_DEBUG_INFO PROPERTY STRINGS full lines)
if(ALTRIX_DEBUG_INFO STREQUAL "lines")
  add_compile_options($<$<CONFIG:RelWithDebInfo,Debug>:-g1>)
elseif(NOT ALTRIX_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "ALTRIX_DEBUG_INFO is full or lines, not ${ALTRIX_DEBUG_INFO}")
endif()

function(altrix_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# altrix_library(NAME DIR <folder> [RECURSE] [EXCLUDE <regex>] DEPS <targets...> [PCH <headers...>])
# Builds one layer from every .cpp under DIR (sub-folders too with RECURSE).
function(altrix_library name)
  cmake_parse_arguments(A "RECURSE" "DIR;EXCLUDE" "DEPS;PCH" ${ARGN})
  if(A_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${A_DIR}/*.cpp)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${A_DIR}/*.cpp)
  endif()
  if(A_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${A_EXCLUDE}")
  endif()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${A_DEPS})
    altrix_warnings(${name})
    if(A_PCH)
      target_precompile_headers(${name} PRIVATE ${A_PCH})
    endif()
    altrix_unity(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

set(ALTRIX_STD_PCH <string> <vector> <map> <unordered_map> <memory> <optional> <functional>
    <algorithm> <mutex> <filesystem>)

# Batched compiles: with ALTRIX_UNITY, a library's or test program's sources are compiled in
# batches of ALTRIX_UNITY_BATCH, each batch one translation unit that includes its sources. Most
# of a compile goes to the headers every source reads and to the inline code they instantiate,
# which a batch does once instead of once per source. The batch files name their sources
# relative to the source folder, so a clone elsewhere finds them in the compiler cache. Sources
# with flags of their own, generated sources and those marked SKIP_UNITY_BUILD_INCLUSION stay
# compiles of their own. The code compiled is the same; only the grouping into translation units
# changes, so names private to a source (anonymous namespaces, static functions) must differ
# within a library or test program.
option(ALTRIX_UNITY "Compile libraries and test programs in batches of sources" ON)
set(ALTRIX_UNITY_BATCH 8 CACHE STRING "Sources per batch with ALTRIX_UNITY")

# altrix_unity(TARGET): batches the target's sources once its folder's CMakeLists.txt has been
# read, so that sources added and flags set after the call count too.
function(altrix_unity target)
  if(ALTRIX_UNITY)
    # (A deferred call reads its arguments when it runs: the name is written in now.)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL altrix_batch_sources [[${target}]])")
  endif()
endfunction()

function(altrix_batch_sources target)
  get_target_property(sources ${target} SOURCES)
  set(kept "")
  set(batched "")
  foreach(source IN LISTS sources)
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    get_source_file_property(definitions "${source}" COMPILE_DEFINITIONS)
    get_source_file_property(options "${source}" COMPILE_OPTIONS)
    get_source_file_property(alone "${source}" SKIP_UNITY_BUILD_INCLUSION)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE in_sources)
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${path}" NORMALIZE generated)
    if(path MATCHES "\\.cpp$" AND in_sources AND NOT generated AND NOT definitions AND NOT options
       AND NOT alone)
      file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}" "${path}")
      list(APPEND batched "${relative}")
    else()
      list(APPEND kept "${source}")
    endif()
  endforeach()
  list(LENGTH batched count)
  if(count LESS 2)
    return()
  endif()
  set(batch_files "")
  math(EXPR last "${count} - 1")
  foreach(first RANGE 0 ${last} ${ALTRIX_UNITY_BATCH})
    list(SUBLIST batched ${first} ${ALTRIX_UNITY_BATCH} members)
    list(TRANSFORM members REPLACE "(.+)" "#include \"\\1\"\n")
    string(JOIN "" content ${members})
    math(EXPR index "${first} / ${ALTRIX_UNITY_BATCH}")
    set(file "${CMAKE_CURRENT_BINARY_DIR}/batches/${target}_${index}.cpp")
    file(CONFIGURE OUTPUT "${file}" CONTENT "${content}")
    list(APPEND batch_files "${file}")
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batch_files})
  # A source's private types used by its other types are what GCC warns of in a header; in a
  # batch every source is an included file, so the warning says nothing there.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# altrix_test_groups(TARGET LABEL <label> [FILTER <gtest filter>] [PER_TEST_TIMEOUT <seconds>])
# Registers a test program's tests with ctest in groups: each suite's tests, at most
# ALTRIX_TEST_GROUP_SIZE together, run in one process. A window test's process costs more to
# start (the toolkit, a main window, the game data) than most tests take, so a group pays it
# once. The groups are written when the program is linked (cmake/writeTestGroups.cmake). A group
# whose tests all skipped (no real game data) is reported as skipped; PER_TEST_TIMEOUT gives a
# group that many seconds for each of its tests.
set(ALTRIX_TEST_GROUP_SIZE 8 CACHE STRING "Tests of one suite run in one process")
function(altrix_test_groups target)
  cmake_parse_arguments(A "" "LABEL;FILTER;PER_TEST_TIMEOUT" "" ${ARGN})
  set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups_include.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D "PROGRAM=$<TARGET_FILE:${target}>" -D "OUTPUT=${tests_file}"
      -D "PREFIX=${target}" -D "LABEL=${A_LABEL}" -D "SIZE=${ALTRIX_TEST_GROUP_SIZE}"
      -D "WORKDIR=${CMAKE_CURRENT_BINARY_DIR}" -D "FILTER=${A_FILTER}"
      -D "PER_TEST_TIMEOUT=${A_PER_TEST_TIMEOUT}"
      -P "${PROJECT_SOURCE_DIR}/cmake/writeTestGroups.cmake"
    BYPRODUCTS "${tests_file}" VERBATIM)
  file(WRITE "${include_file}" "if(EXISTS [==[${tests_file}]==])\n"
    "  include([==[${tests_file}]==])\n"
    "else()\n"
    "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
