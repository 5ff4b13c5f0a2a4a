# Installation: `cmake --install <build> --prefix <P>` puts the files of the
# packages (cmake/packaging.cmake) in their usual places under <P>. The
# directories follow GNUInstallDirs, so a packager can move them with the
# usual CMAKE_INSTALL_* variables.
#
# Elsewhere than on Windows:
#   <P>/bin                                  tembrial, tembrial-capture
#   <P>/share/man/man1, man5                 the manual pages, compressed
#   <P>/share/bash-completion/completions    bash completion (tembrial, tembrial-capture)
#   <P>/share/zsh/vendor-completions         zsh completion (_tembrial)
#   <P>/share/doc/tembrial                   README.md, copyright, changelog.gz
#   <P>/share/tembrial                       the sample desktop, a starting
#                                            point for a desktop file of one's own
#   <P>/share/gnome-shell/extensions/tembrial-windows@tembrial.org
#                                            the GNOME Shell extension, and both
#   <P>/share/tembrial/gnome-shell/43, 45    its forms (gnome/extension/CMakeLists.txt)
# On Windows, what the zip holds:
#   <P>/bin                                  tembrial.exe, tembrial-hook.dll
#                                            (beside the program, where it is
#                                            looked for), tembrial-capture.exe
#   <P>/README.txt                           the README with CR LF line ends
include(GNUInstallDirs)

install(TARGETS tembrial RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tembrial_hook)
  install(TARGETS tembrial_hook RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET tembrial-capture)
  install(TARGETS tembrial-capture RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(TEMBRIAL_PACKAGING_DIR ${CMAKE_BINARY_DIR}/packaging)

if(WIN32)
  # The README as a Windows text file: the same text, CR LF line ends.
  add_custom_command(OUTPUT ${TEMBRIAL_PACKAGING_DIR}/README.txt
    COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/README.md
            -DOUTPUT=${TEMBRIAL_PACKAGING_DIR}/README.txt
            -P ${PROJECT_SOURCE_DIR}/packaging/crlf-text.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/crlf-text.cmake
    VERBATIM)
  add_custom_target(tembrial-package-files ALL DEPENDS ${TEMBRIAL_PACKAGING_DIR}/README.txt)
  install(FILES ${TEMBRIAL_PACKAGING_DIR}/README.txt DESTINATION .)
  return()
endif()

# The manual pages and the changelog, compressed as Debian keeps them
# (gzip -9n: no name or time stamp in the file, so that the same text gives
# the same bytes).
set(TEMBRIAL_PACKAGE_FILES "")
function(tembrial_gzip source packed)
  get_filename_component(dir ${packed} DIRECTORY)
  add_custom_command(OUTPUT ${packed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${source} ${packed}
    DEPENDS ${source}
    VERBATIM)
  set(TEMBRIAL_PACKAGE_FILES ${TEMBRIAL_PACKAGE_FILES} ${packed} PARENT_SCOPE)
endfunction()

set(TEMBRIAL_MAN_PAGES tembrial.1 tembrial-desktop.5)
if(TARGET tembrial-capture)
  list(APPEND TEMBRIAL_MAN_PAGES tembrial-capture.1)
endif()
foreach(page IN LISTS TEMBRIAL_MAN_PAGES)
  tembrial_gzip(${PROJECT_SOURCE_DIR}/doc/${page} ${TEMBRIAL_PACKAGING_DIR}/man/${page}.gz)
  string(REGEX REPLACE "^.*[.]" "" section "${page}")
  install(FILES ${TEMBRIAL_PACKAGING_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()

# The changelog's newest entry must be for this version: a new version gets
# its entry before it is built.
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_head LIMIT_COUNT 1)
string(REPLACE "." "[.]" version_pattern "${PROJECT_VERSION}")
if(NOT changelog_head MATCHES "^tembrial \\(${version_pattern}\\) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry is not for version ${PROJECT_VERSION}: \"${changelog_head}\"")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog)
tembrial_gzip(${PROJECT_SOURCE_DIR}/packaging/changelog ${TEMBRIAL_PACKAGING_DIR}/doc/changelog.gz)

# The shell completions, with the words of the program's own tables:
# tembrial-completion-words prints them, packaging/completions/generate.cmake
# puts them into the scripts.
add_executable(tembrial-completion-words ${PROJECT_SOURCE_DIR}/packaging/completion_words.cc)
target_link_libraries(tembrial-completion-words PRIVATE tembrial_core)
set(completions ${PROJECT_SOURCE_DIR}/packaging/completions)
foreach(script tembrial.bash _tembrial.zsh)
  string(REGEX REPLACE "[.](bash|zsh)$" "" name "${script}")
  set(out ${TEMBRIAL_PACKAGING_DIR}/completions/${CMAKE_MATCH_1}/${name})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DWORDS=$<TARGET_FILE:tembrial-completion-words>
            -DTEMPLATE=${completions}/${script}.in -DOUTPUT=${out}
            -P ${completions}/generate.cmake
    DEPENDS tembrial-completion-words ${completions}/${script}.in ${completions}/generate.cmake
    VERBATIM)
  list(APPEND TEMBRIAL_PACKAGE_FILES ${out})
endforeach()
add_custom_target(tembrial-package-files ALL DEPENDS ${TEMBRIAL_PACKAGE_FILES})

set(bash_files ${TEMBRIAL_PACKAGING_DIR}/completions/bash/tembrial)
# bash looks a command's completion up by the command's name: one script
# serves both programs, under the second name as a link (installed as a link).
if(TARGET tembrial-capture)
  file(MAKE_DIRECTORY ${TEMBRIAL_PACKAGING_DIR}/completions/bash)
  file(CREATE_LINK tembrial ${TEMBRIAL_PACKAGING_DIR}/completions/bash/tembrial-capture SYMBOLIC)
  list(APPEND bash_files ${TEMBRIAL_PACKAGING_DIR}/completions/bash/tembrial-capture)
endif()
install(FILES ${bash_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${TEMBRIAL_PACKAGING_DIR}/completions/zsh/_tembrial
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
              ${TEMBRIAL_PACKAGING_DIR}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/pmsim/sample-desktop.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tembrial)

# The GNOME Shell extension, once it exists: its folder (with the
# metadata.json that names its uuid) goes to the folder where GNOME Shell
# looks for extensions installed for every user, and so into the package.
if(EXISTS ${PROJECT_SOURCE_DIR}/gnome-extension/metadata.json)
  file(READ ${PROJECT_SOURCE_DIR}/gnome-extension/metadata.json metadata)
  string(JSON uuid GET "${metadata}" uuid)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/gnome-extension/
          DESTINATION ${CMAKE_INSTALL_DATADIR}/gnome-shell/extensions/${uuid})
endif()
