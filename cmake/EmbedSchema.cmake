# Embeds every SQLite schema and demo-data script below schema/ into a
# generated source file, so that the program can build fresh embedded
# databases wherever it is installed.
function(tobrix_embed_schema out_file)
  file(GLOB_RECURSE files RELATIVE ${CMAKE_SOURCE_DIR}/schema CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/schema/sqlite/*.sql ${CMAKE_SOURCE_DIR}/schema/demo/*.sql)
  list(SORT files)
  set(body "// Generated from schema/ at configure time. Do not edit.\n#include \"db/Schema.h\"\nnamespace tobrix {\nconst std::vector<SchemaFile>& schema_Bundled() {\n  static const std::vector<SchemaFile> files = {\n")
  foreach(f ${files})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/schema/${f})
    file(READ ${CMAKE_SOURCE_DIR}/schema/${f} content)
    # Raw string literals are split in chunks to stay within compiler limits.
    string(LENGTH "${content}" len)
    set(pieces "")
    set(pos 0)
    while(pos LESS len)
      string(SUBSTRING "${content}" ${pos} 8000 chunk)
      string(APPEND pieces "R\"tbxsql(${chunk})tbxsql\"\n")
      math(EXPR pos "${pos} + 8000")
    endwhile()
    if(pieces STREQUAL "")
      set(pieces "\"\"")
    endif()
    string(APPEND body "    {\"${f}\", std::string(${pieces})},\n")
  endforeach()
  string(APPEND body "  };\n  return files;\n}\n}  // namespace tobrix\n")
  file(CONFIGURE OUTPUT ${out_file} CONTENT "${body}" @ONLY)
endfunction()
