cmake_policy(SET CMP0057 NEW)
# Writes the module-definition file of QORImaging.dll from the export table: every name of the
# table that the archives define, undecorated, at its ordinal. A name without a definition is left
# out, as in the Linux version script.
#
# GNU ld makes the ordinal base the lowest ordinal of the file and the table as long as the span
# to the highest. The table's first and last ordinals (the base and the last of its slots) are
# therefore pinned: while one of them has no definition yet, a nameless private placeholder
# (PLACEHOLDER, a function that returns 0) holds that slot, so that every listed ordinal stays
# where the table puts it.
file(STRINGS ${TABLE} rows REGEX "^[0-9]+\t")
string(REPLACE "|" ";" archives "${ARCHIVES}")
set(defined "")
foreach(archive IN LISTS archives)
  execute_process(COMMAND ${NM} -g --defined-only --format=posix ${archive}
                  OUTPUT_VARIABLE symbols ERROR_QUIET)
  string(REGEX MATCHALL "(^|\n)[A-Za-z_][A-Za-z0-9_]* T" found "${symbols}")
  foreach(entry IN LISTS found)
    string(REGEX REPLACE "^\n?([A-Za-z0-9_]+) T$" "\\1" entry "${entry}")
    list(APPEND defined ${entry})
  endforeach()
endforeach()

set(first_ordinal "")
set(last_ordinal "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "^([0-9]+)\t.*$" "\\1" ordinal "${row}")
  if(first_ordinal STREQUAL "" OR ordinal LESS first_ordinal)
    set(first_ordinal ${ordinal})
  endif()
  if(last_ordinal STREQUAL "" OR ordinal GREATER last_ordinal)
    set(last_ordinal ${ordinal})
  endif()
endforeach()

set(lines "")
set(count 0)
set(have_first OFF)
set(have_last OFF)
foreach(row IN LISTS rows)
  string(REGEX REPLACE "^([0-9]+)\t([A-Za-z0-9_]+).*$" "\\1;\\2" fields "${row}")
  list(GET fields 0 ordinal)
  list(GET fields 1 name)
  if(name IN_LIST defined)
    string(APPEND lines "    ${name} @${ordinal}\n")
    math(EXPR count "${count} + 1")
    if(ordinal EQUAL first_ordinal)
      set(have_first ON)
    endif()
    if(ordinal EQUAL last_ordinal)
      set(have_last ON)
    endif()
  endif()
endforeach()
set(placeholders 0)
foreach(end first last)
  if(NOT have_${end})
    string(APPEND lines "    qor_slot_${${end}_ordinal} = ${PLACEHOLDER} @${${end}_ordinal} NONAME PRIVATE\n")
    math(EXPR placeholders "${placeholders} + 1")
  endif()
endforeach()

set(text "; Generated from frame/export_table.tsv by cmake/gen_module_definition.cmake.\n")
string(APPEND text "LIBRARY ${LIBRARY}\nEXPORTS\n${lines}")
file(WRITE ${OUT}.tmp "${text}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
message(STATUS "QORImaging.dll exports ${count} names (ordinals ${first_ordinal} to ${last_ordinal}, "
               "${placeholders} placeholder slots)")
