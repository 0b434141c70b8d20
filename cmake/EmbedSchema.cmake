# The bundled schema: the SQL Server DDL of schema/sqlserver/ (the one
# source), the SQLite form that tobrix-schema-gen derives from it at build
# time, and the demo data of schema/demo/. All of it is built into the program
# (schema_Bundled), so that it can build fresh databases wherever it is
# installed.
#
# Included from CMakeLists.txt, this file defines tobrix_embed_schema(); run
# as a script (cmake -P) by the build, it writes the generated source file.

if(CMAKE_SCRIPT_MODE_FILE)
  # -DSCHEMA_DIR=<source schema/> -DGENERATED_DIR=<generated sqlite/ parent> -DOUT=<file>
  file(GLOB_RECURSE source RELATIVE ${SCHEMA_DIR} ${SCHEMA_DIR}/sqlserver/*.sql ${SCHEMA_DIR}/demo/*.sql)
  file(GLOB_RECURSE generated RELATIVE ${GENERATED_DIR} ${GENERATED_DIR}/sqlite/*.sql)
  set(entries "")
  foreach(f ${source})
    list(APPEND entries "${f}|${SCHEMA_DIR}/${f}")
  endforeach()
  foreach(f ${generated})
    list(APPEND entries "${f}|${GENERATED_DIR}/${f}")
  endforeach()
  list(SORT entries)
  set(body "// Generated from schema/ by cmake/EmbedSchema.cmake. Do not edit.\n#include \"db/Schema.h\"\nnamespace tobrix {\nconst std::vector<SchemaFile>& schema_Bundled() {\n  static const std::vector<SchemaFile> files = {\n")
  foreach(entry ${entries})
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 f)
    list(GET parts 1 path)
    file(READ ${path} content)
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
  file(WRITE ${OUT} "${body}")
  return()
endif()

# Adds the build steps that generate the SQLite scripts and `out_file`.
function(tobrix_embed_schema out_file)
  set(schema_dir ${CMAKE_SOURCE_DIR}/schema)
  set(generated_dir ${CMAKE_BINARY_DIR}/generated/schema)
  file(GLOB_RECURSE ddl RELATIVE ${schema_dir}/sqlserver CONFIGURE_DEPENDS ${schema_dir}/sqlserver/*.sql)
  file(GLOB_RECURSE demo CONFIGURE_DEPENDS ${schema_dir}/demo/*.sql)
  list(SORT ddl)
  set(ddl_paths "")
  set(sqlite_outputs "")
  foreach(f ${ddl})
    list(APPEND ddl_paths ${schema_dir}/sqlserver/${f})
    list(APPEND sqlite_outputs ${generated_dir}/sqlite/${f})
  endforeach()
  add_custom_command(
    OUTPUT ${sqlite_outputs}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${generated_dir}/sqlite
    COMMAND tobrix-schema-gen ${schema_dir}/sqlserver ${generated_dir}/sqlite ${ddl}
    DEPENDS tobrix-schema-gen ${ddl_paths}
    COMMENT "Deriving the SQLite schema from schema/sqlserver"
    VERBATIM)
  add_custom_command(
    OUTPUT ${out_file}
    COMMAND ${CMAKE_COMMAND} -DSCHEMA_DIR=${schema_dir} -DGENERATED_DIR=${generated_dir} -DOUT=${out_file}
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedSchema.cmake
    DEPENDS ${sqlite_outputs} ${ddl_paths} ${demo} ${CMAKE_SOURCE_DIR}/cmake/EmbedSchema.cmake
    COMMENT "Embedding the schema"
    VERBATIM)
endfunction()
