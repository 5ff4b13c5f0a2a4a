# Compiles a backend's table written slot by slot (TABLE) as it is, which
# must succeed, and then with one mistake at a time, each of which must fail with
# the compiler's word for it: an operation left out, two swapped, one named
# that the seam does not have, a null slot, a function of another signature.
# Run by ctest with COMPILER, TABLE, INCLUDES (a list) and WORK (a folder).
cmake_policy(VERSION 3.25)
file(READ ${TABLE} table)
set(flags -std=c++20 -fsyntax-only)
foreach(dir IN LISTS INCLUDES)
  list(APPEND flags -I${dir})
endforeach()
file(MAKE_DIRECTORY ${WORK})

# Compiles text; sets ok and output in the caller.
function(compile name text)
  set(source ${WORK}/${name}.cc)
  file(WRITE ${source} "${text}")
  execute_process(COMMAND ${COMPILER} ${flags} ${source} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc EQUAL 0)
    set(ok TRUE PARENT_SCOPE)
  else()
    set(ok FALSE PARENT_SCOPE)
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

compile(as_is "${table}")
if(NOT ok)
  message(FATAL_ERROR "the table as it is does not compile:\n${output}")
endif()

# Each mistake: name, the text replaced, its replacement, the diagnostic expected.
set(mistakes
  "left_out|    .Terminate = Terminate,\n|| could not convert"
  "swapped|    .SetActiveWindow = SetActiveWindow,\n    .SetSysModalWindow = SetSysModalWindow,\n|    .SetSysModalWindow = SetSysModalWindow,\n    .SetActiveWindow = SetActiveWindow,\n|designator order for field"
  "rotated|    .Terminate = Terminate,\n    .CreateMsgQueue = CreateMsgQueue,\n    .DestroyMsgQueue = DestroyMsgQueue,\n|    .DestroyMsgQueue = DestroyMsgQueue,\n    .Terminate = Terminate,\n    .CreateMsgQueue = CreateMsgQueue,\n|designator order for field"
  "extra|    .Beep = Beep,\n|    .Beep = Beep,\n    .Flash = FlashWindow,\n|has no non-static data member named"
  "twice|    .Beep = Beep,\n|    .Beep = Beep,\n    .Beep = Beep,\n|designator used multiple times"
  "null|    .Beep = Beep,\n|    .Beep = nullptr,\n|use of deleted function"
  "other_signature|    .Beep = Beep,\n|    .Beep = GiveSharedMem,\n|invalid conversion from")
set(failed "")
foreach(mistake IN LISTS mistakes)
  string(REPLACE "|" ";" parts "${mistake}")
  list(GET parts 0 name)
  list(GET parts 1 from)
  list(GET parts 2 to)
  list(GET parts 3 expected)
  string(FIND "${table}" "${from}" at)
  if(at EQUAL -1)
    string(APPEND failed "${name}: the table has no \"${from}\" to change\n")
    continue()
  endif()
  string(REPLACE "${from}" "${to}" wrong "${table}")
  compile(${name} "${wrong}")
  string(FIND "${output}" "${expected}" said)
  if(ok)
    string(APPEND failed "${name}: compiled\n")
  elseif(said EQUAL -1)
    string(APPEND failed "${name}: failed without \"${expected}\":\n${output}\n")
  else()
    message(STATUS "${name}: refused (${expected})")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "${failed}")
endif()
