# Compiles a backend's table written slot by slot (TABLE) as it is, which
# must succeed, and then with one mistake at a time, each of which must fail with
# the compiler's word for it: an operation left out, two swapped, one named
# that the seam does not have, a null slot, a function of another signature,
# one that takes another backend's run state, one that takes no run state.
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
  "left_out|    .Terminate = Serve::Op<Terminate>,\n|| could not convert"
  "swapped|    .SetActiveWindow = Serve::Op<SetActiveWindow>,\n    .SetSysModalWindow = Serve::Op<SetSysModalWindow>,\n|    .SetSysModalWindow = Serve::Op<SetSysModalWindow>,\n    .SetActiveWindow = Serve::Op<SetActiveWindow>,\n|designator order for field"
  "rotated|    .Terminate = Serve::Op<Terminate>,\n    .CreateMsgQueue = Serve::Op<CreateMsgQueue>,\n    .DestroyMsgQueue = Serve::Op<DestroyMsgQueue>,\n|    .DestroyMsgQueue = Serve::Op<DestroyMsgQueue>,\n    .Terminate = Serve::Op<Terminate>,\n    .CreateMsgQueue = Serve::Op<CreateMsgQueue>,\n|designator order for field"
  "extra|    .Beep = Serve::Op<Beep>,\n|    .Beep = Serve::Op<Beep>,\n    .Flash = Serve::Op<FlashWindow>,\n|has no non-static data member named"
  "twice|    .Beep = Serve::Op<Beep>,\n|    .Beep = Serve::Op<Beep>,\n    .Beep = Serve::Op<Beep>,\n|designator used multiple times"
  "null|    .Beep = Serve::Op<Beep>,\n|    .Beep = nullptr,\n|use of deleted function"
  "other_signature|    .Beep = Serve::Op<Beep>,\n|    .Beep = Serve::Op<GiveSharedMem>,\n|invalid conversion from"
  "other_state|    .Beep = Serve::Op<Beep>,\n|    .Beep = Serve::Op<OtherBeep>,\n|incomplete type"
  "no_state|    .Beep = Serve::Op<Beep>,\n|    .Beep = Beep,\n|invalid conversion from")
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
