# How a backend's folder joins the programs:
#
#   tembrial_add_backend(LIBRARY [MODULE WORD CLAIM SOURCE])
#
# LIBRARY is the backend's static library, with its table file (which calls
# RegisterPmBackend) among its sources. A module's library links pmseam_api,
# the seam's headers, never pmseam itself: the seam is the program's, one for
# every backend. Without MODULE the library is linked whole into the programs.
# With MODULE, WORD is the backend's TEMBRIAL_BACKEND word and SOURCE (a file
# outside the library's sources) its part in the program, which registers the
# word and the backend's claim (RegisterPmBackendModule); where the build makes
# modules (TEMBRIAL_BACKEND_MODULES), the library becomes the module
# tembrial-WORD.so beside the programs, installed to TEMBRIAL_MODULE_DIR and
# loaded by a run that the backend serves; elsewhere it is linked whole, as
# without MODULE, and SOURCE with it.
#
#   tembrial_link_backends()
#
# makes tembrial_backends, which every program links: the linked backends,
# the claims of the modules, and the seam, which the programs export to the
# modules.
function(tembrial_add_backend library)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MODULE;CLAIM" "")
  if(arg_MODULE AND NOT arg_CLAIM)
    message(FATAL_ERROR "tembrial_add_backend(${library} MODULE ${arg_MODULE}): the CLAIM source is missing")
  endif()
  if(arg_CLAIM)
    get_filename_component(claim ${arg_CLAIM} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY TEMBRIAL_BACKEND_CLAIMS ${claim})
  endif()
  if(NOT arg_MODULE OR NOT TEMBRIAL_BACKEND_MODULES)
    set_property(GLOBAL APPEND PROPERTY TEMBRIAL_BACKENDS ${library})
    return()
  endif()
  tembrial_make_module(${library} tembrial-${arg_MODULE})
  set_property(GLOBAL APPEND PROPERTY TEMBRIAL_BACKEND_MODULES tembrial-${arg_MODULE})
  set_property(GLOBAL APPEND PROPERTY TEMBRIAL_BACKEND_MODULE_LIBRARIES ${library})
endfunction()

# The module of that name (tembrial-NAME) made of the library whole, beside
# the programs and installed with the backends' modules.
function(tembrial_make_module library module)
  # A module has its library's objects only: an empty file of its own gives the target a source.
  set(empty ${CMAKE_CURRENT_BINARY_DIR}/${module}.cc)
  file(CONFIGURE OUTPUT ${empty} CONTENT "// The module ${module}: ${library}, linked whole.\n")
  add_library(${module} MODULE ${empty})
  target_link_libraries(${module} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
  set_target_properties(${module} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  # The C++ runtime is linked in, as the program's is, so that loading the
  # module loads no other library of ours. The module shows the loader only
  # the entries that are asked for by name (module_exports.map): everything
  # else binds within the module when it is linked, its own functions, the
  # C++ templates that it instantiates (which the runtime's headers make
  # visible) and its copy of the runtime alike, so that loading it costs few
  # symbol lookups, and no function of the program takes the place of one
  # of the module's. Both copies of the runtime allocate with the C
  # library's malloc, so a text that the module makes is freed by the
  # program as well.
  if(NOT TEMBRIAL_SANITIZE)
    target_link_options(${module} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  target_link_options(${module} PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/module_exports.map)
  set_property(TARGET ${module} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/module_exports.map)
  install(TARGETS ${module} LIBRARY DESTINATION ${TEMBRIAL_MODULE_DIR})
endfunction()

# A part of a backend that the backend's module loads itself, only when a
# run needs it (with the libraries that the part links):
#
#   tembrial_add_backend_part(LIBRARY PART BACKEND_LIBRARY WORD)
#
# makes LIBRARY the module tembrial-WORD-PART beside the backend's module
# (tembrial_add_backend(BACKEND_LIBRARY MODULE WORD ...), called first),
# built with it, where the build makes modules; elsewhere BACKEND_LIBRARY
# links it, and the programs with it.
function(tembrial_add_backend_part library part backend_library word)
  if(NOT TARGET tembrial-${word})
    target_link_libraries(${backend_library} PRIVATE ${library})
    return()
  endif()
  # Its libraries are made as a module's are (tembrial_module_library), once every folder is read.
  set_property(GLOBAL APPEND PROPERTY TEMBRIAL_BACKEND_MODULE_LIBRARIES ${library})
  tembrial_make_module(${library} tembrial-${word}-${part})
  add_dependencies(tembrial-${word} tembrial-${word}-${part})
endfunction()

# The static libraries of the project that library links, itself included,
# as position-independent code, which a module needs, their functions hidden
# from everything outside the module; it must not link the seam (the folders
# have all been read by now, with every link they add).
function(tembrial_module_library library)
  get_target_property(done ${library} POSITION_INDEPENDENT_CODE)
  if(done)
    return()
  endif()
  set_target_properties(${library} PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden)
  get_target_property(links ${library} LINK_LIBRARIES)
  if(pmseam IN_LIST links)
    message(FATAL_ERROR "${library} links pmseam: a module's libraries link pmseam_api (the seam's headers); "
                        "the seam is the program's")
  endif()
  foreach(link IN LISTS links)
    if(TARGET ${link})
      get_target_property(type ${link} TYPE)
      get_target_property(imported ${link} IMPORTED)
      if(type STREQUAL "STATIC_LIBRARY" AND NOT imported)
        tembrial_module_library(${link})
      endif()
    endif()
  endforeach()
endfunction()

function(tembrial_link_backends)
  add_library(tembrial_backends INTERFACE)
  get_property(libraries GLOBAL PROPERTY TEMBRIAL_BACKENDS)
  get_property(claims GLOBAL PROPERTY TEMBRIAL_BACKEND_CLAIMS)
  get_property(modules GLOBAL PROPERTY TEMBRIAL_BACKEND_MODULES)
  get_property(module_libraries GLOBAL PROPERTY TEMBRIAL_BACKEND_MODULE_LIBRARIES)
  foreach(library IN LISTS module_libraries)
    tembrial_module_library(${library})
  endforeach()
  if(claims)
    add_library(pmclaims STATIC ${claims})
    target_link_libraries(pmclaims PRIVATE pmseam_api)
    list(APPEND libraries pmclaims)
  endif()
  foreach(library IN LISTS libraries)
    target_link_libraries(tembrial_backends INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${library}>")
  endforeach()
  target_link_libraries(tembrial_backends INTERFACE pmseam)
  if(modules)
    # Every program that links the backends can load the modules: it exports
    # its symbols, the seam's among them, and builds the modules first.
    target_link_options(tembrial_backends INTERFACE -rdynamic)
    add_dependencies(tembrial_backends ${modules})
  endif()
endfunction()
