# A source file named NAME_win32.cc is the Windows form of the POSIX file
# NAME.cc beside it (file locking, memory, descriptors), or a file that only
# Windows needs: a Windows build takes it in place of NAME.cc, and any other
# build leaves it out.
#   tembrial_platform_sources(SOURCES_VARIABLE)
function(tembrial_platform_sources list_var)
  set(sources ${${list_var}})
  if(WIN32)
    set(win32_sources ${sources})
    list(FILTER win32_sources INCLUDE REGEX "_win32\\.cc$")
    foreach(win32_source ${win32_sources})
      string(REGEX REPLACE "_win32\\.cc$" ".cc" posix_source ${win32_source})
      list(REMOVE_ITEM sources ${posix_source})
    endforeach()
  else()
    list(FILTER sources EXCLUDE REGEX "_win32\\.cc$")
  endif()
  set(${list_var} ${sources} PARENT_SCOPE)
endfunction()
