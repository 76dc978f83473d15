# Writes the text files DIR/*.tbl (in file-name order) into OUT as a C++ source that holds each
# file's name and text as string constants, returned by the function FUNCTION (declared in
# HEADER, in namespace NAMESPACE, returning std::span<const TableSource>). Run by the build
# whenever a file changes.
file(GLOB tables ${DIR}/*.tbl)
list(SORT tables)
set(body "")
foreach(table IN LISTS tables)
  file(READ ${table} text)
  get_filename_component(name ${table} NAME)
  string(FIND "${text}" ")altrix_tbl\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${name} holds the text )altrix_tbl\"")
  endif()
  string(APPEND body "    {\"${name}\", R\"altrix_tbl(${text})altrix_tbl\"},\n")
endforeach()
file(WRITE ${OUT}.tmp "// Generated from ${DIR}/*.tbl by embedTextFiles.cmake; do not edit.
#include \"${HEADER}\"

namespace ${NAMESPACE} {
namespace {
const TableSource kSources[] = {
${body}    {\"\", \"\"},
};
}  // namespace

std::span<const TableSource> ${FUNCTION}() {
    return {kSources, sizeof(kSources) / sizeof(kSources[0]) - 1};
}

}  // namespace ${NAMESPACE}
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
