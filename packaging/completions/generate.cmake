# Writes one shell completion script from its template, with the word lists
# that the program's own tables give (tembrial-completion-words). Run at build
# time:
#   cmake -DWORDS=<tembrial-completion-words> -DTEMPLATE=<x.in> -DOUTPUT=<x> -P generate.cmake
# Each list replaces its @TEMBRIAL_..._WORDS@ mark as words separated by
# spaces. The words become part of a script's source, so only letters,
# digits, '+', '-' and '_' are let through; any other word fails the build.
foreach(list actions state-actions child-actions specials backends)
  execute_process(COMMAND ${WORDS} ${list} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${WORDS} ${list} failed: ${rc}")
  endif()
  string(REGEX REPLACE "\n$" "" out "${out}")
  string(REPLACE "\n" ";" words "${out}")
  foreach(word IN LISTS words)
    if(NOT word MATCHES "^[A-Za-z0-9_+-]+$")
      message(FATAL_ERROR "completion word \"${word}\" of ${list} is not a plain word")
    endif()
  endforeach()
  string(REPLACE "-" "_" name "${list}")
  string(TOUPPER "${name}" name)
  string(REPLACE ";" " " TEMBRIAL_${name}_WORDS "${words}")
endforeach()
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
