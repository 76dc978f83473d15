# Writes the effect tables (DIR/*.tbl, in file-name order) into OUT as a C++ source that
# holds each file's text as a string constant. Run by the build whenever a table changes.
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
file(WRITE ${OUT}.tmp "// Generated from morvast/effects/tables/*.tbl by embedTables.cmake; do not edit.
#include \"morvast/effects/notation.h\"

namespace morvast::effects {
namespace {
const TableSource kSources[] = {
${body}    {\"\", \"\"},
};
}  // namespace

std::span<const TableSource> embeddedTableSources() {
    return {kSources, sizeof(kSources) / sizeof(kSources[0]) - 1};
}

}  // namespace morvast::effects
")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
