# cmake -DQORIMG=path/to/qorimg -DOUT=qorimg.1 -DVERSION=x.y.z -P gen_man_page.cmake
# Writes qorimg's man page from its own help texts: `qorimg --help` as the description and
# `qorimg CMD --help` of every command it lists, each kept line for line; and OUT.gz, the page
# compressed as installed.

function(qor_help_text out)  # arguments of qorimg
  execute_process(COMMAND ${QORIMG} ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE result
                  ERROR_VARIABLE error)
  if(NOT result EQUAL 0 OR text STREQUAL "")
    message(FATAL_ERROR "qorimg ${ARGN} failed (${result}): ${error}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Text as roff, lines kept: backslashes and hyphens escaped, a line that would start a request
# (a dot or an apostrophe first) guarded.
function(qor_roff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

qor_help_text(usage --help)
# The commands: the first word of each indented line after "Commands:".
string(FIND "${usage}" "\nCommands:\n" at)
if(at LESS 0)
  message(FATAL_ERROR "qorimg --help lists no commands")
endif()
string(SUBSTRING "${usage}" ${at} -1 listing)
string(REGEX MATCHALL "\n  +[a-z0-9][a-z0-9-]*" names "${listing}")
list(TRANSFORM names STRIP)
string(FIND "${usage}" "\n" first_line_end)
string(SUBSTRING "${usage}" 0 ${first_line_end} summary)
string(REGEX REPLACE "^qorimg: *" "" summary "${summary}")
string(REGEX REPLACE "\\.$" "" summary "${summary}")

qor_roff(summary "${summary}")
qor_roff(description "${usage}")
set(page ".TH QORIMG 1 \"\" \"QORImaging ${VERSION}\" \"User Commands\"
.SH NAME
qorimg \\- ${summary}
.SH SYNOPSIS
.B qorimg
.I COMMAND
[\\fIARGUMENTS\\fR...] [\\fIOPTIONS\\fR...]
.br
.B qorimg \\-\\-help
[\\fICOMMAND\\fR]
.br
.B qorimg \\-\\-version
.SH DESCRIPTION
.nf
${description}.fi
.SH COMMANDS
Each command's text is what \\fBqorimg\\fR \\fICOMMAND\\fR \\fB\\-\\-help\\fR prints.
")
foreach(name IN LISTS names)
  qor_help_text(help ${name} --help)
  qor_roff(help "${help}")
  string(APPEND page ".SS ${name}\n.nf\n${help}.fi\n")
endforeach()
string(APPEND page ".SH FILES
.TP
.I share/qorimaging/
beside the folder of the program (\\fI/usr/share/qorimaging/\\fR for \\fI/usr/bin/qorimg\\fR):
the pictures \\fBqorimg demo\\fR reads.
")
file(WRITE "${OUT}" "${page}")
file(ARCHIVE_CREATE OUTPUT "${OUT}.gz" PATHS "${OUT}" FORMAT raw COMPRESSION GZip)
