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
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

set(ALTRIX_STD_PCH <string> <vector> <map> <unordered_map> <memory> <optional> <functional>
    <algorithm> <mutex> <filesystem>)
