# Writes the manual page from the harness's own --help and --version, with each
# command's --help as a section of its own: cmake -DHARNESS= -DHELP2MAN= -DOUT= -P.
set(include "")
foreach(command play record probe list demo latency)
  execute_process(COMMAND ${HARNESS} ${command} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${HARNESS} ${command} --help failed")
  endif()
  string(TOUPPER ${command} title)
  # help2man's include file: a section name in brackets, then roff text.
  string(REPLACE "\\" "\\\\" help "${help}")
  string(REGEX REPLACE "\n" "\n.br\n" help "${help}")
  string(APPEND include "[COMMAND ${title}]\n.nf\n${help}\n.fi\n\n")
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
