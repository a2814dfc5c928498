# Writes the manual page from the harness's own --help and --version:
# cmake -DHARNESS= -DHELP2MAN= -DOUT= -P. help2man takes the synopsis from the
# usage lines and the environment from the "Environment:" block; the exit
# statuses get a section of their own, and each command's --help one each.
function(run_help out)
  execute_process(COMMAND ${HARNESS} ${ARGN} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${HARNESS} ${ARGN} --help failed")
  endif()
  set(${out} "${help}" PARENT_SCOPE)
endfunction()

# Text between the first line starting with from and the first starting with to
# ("" for the end), or after from's line.
function(between text from to out)
  string(FIND "${text}" "\n${from}" start)
  if(start LESS 0)
    message(FATAL_ERROR "no '${from}' in the harness's --help")
  endif()
  math(EXPR start "${start} + 1")
  string(SUBSTRING "${text}" ${start} -1 rest)
  string(FIND "${rest}" "\n" line_end)
  math(EXPR line_end "${line_end} + 1")
  string(SUBSTRING "${rest}" ${line_end} -1 rest)
  if(NOT to STREQUAL "")
    string(FIND "${rest}" "\n${to}" stop)
    string(SUBSTRING "${rest}" 0 ${stop} rest)
  endif()
  set(${out} "${rest}" PARENT_SCOPE)
endfunction()

# help2man's include text for a section of lines kept as they are.
function(verbatim section text out)
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REGEX REPLACE "\n" "\n.br\n" text "${text}")
  set(${out} "${${out}}[${section}]\n.nf\n${text}\n.fi\n\n" PARENT_SCOPE)
endfunction()

run_help(top)
# The commands, from the usage lines: "Usage: usb-audio-harness play FILE ...".
string(REGEX MATCHALL "(Usage|  or): +usb-audio-harness [a-z]+" usages "${top}")
set(include "")
string(FIND "${top}" "\nCommands:\n" description_end)
string(FIND "${top}" "\nLoads " description_start)
math(EXPR description_length "${description_end} - ${description_start} - 1")
string(SUBSTRING "${top}" ${description_start} ${description_length} description)
string(SUBSTRING "${description}" 1 -1 description)
between("${top}" "Commands:" "Exit status:" commands)
# The description in place of help2man's own, which would hold the exit
# statuses as well.
set(include "[=DESCRIPTION]\n${description}\n.SS Commands\n.nf\n${commands}.fi\n\n")
between("${top}" "Exit status:" "Environment:" exit_status)
verbatim("EXIT STATUS" "${exit_status}" include)
foreach(usage ${usages})
  string(REGEX REPLACE ".* " "" command "${usage}")
  run_help(help ${command})
  # Each --help ends with the exit statuses, which have their own section here.
  string(FIND "${help}" "\nExit status:\n" end)
  string(SUBSTRING "${help}" 0 ${end} help)
  string(TOUPPER ${command} title)
  verbatim("COMMAND ${title}" "${help}" include)
endforeach()
get_filename_component(dir ${OUT} DIRECTORY)
file(WRITE ${dir}/usb-audio-harness.h2m "${include}")
execute_process(COMMAND ${HELP2MAN} --no-info --no-discard-stderr
                        "--name=runs the USB audio module as the audio service does"
                        --include=${dir}/usb-audio-harness.h2m --output=${OUT} ${HARNESS}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed")
endif()
