# The packages, made by CPack from the files that cmake/install.cmake
# installs (`cpack` in the build folder):
#   elsewhere than on Windows  tembrial_<version>_<arch>.deb, a Debian package
#                              for /usr, its dependencies computed from the
#                              libraries the programs link (dpkg-shlibdeps)
#   Windows (tools/build-windows)  tembrial-<version>-win64.zip
# The GNOME Shell extension comes into the Debian package through its install
# rules in gnome/extension/CMakeLists.txt.
set(CPACK_PACKAGE_NAME tembrial)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the TEMBRIAL developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "act on desktop windows chosen by title, in Presentation Manager terms")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME tembrial-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(TEMBRIAL_DEB_MAINTAINER "TEMBRIAL maintainers <maintainers@users.noreply.c-seed-5941d2e5.example>"
      CACHE STRING "The Maintainer field of the Debian package")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TEMBRIAL_DEB_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "tembrial takes a snapshot of every titled window, selects those whose title
matches a pattern and applies one action to each: list, minimize, maximize,
restore, hide, show, size, move, close, activate, retitle, post a message,
flash, repaint, dump or remove menu items. It acts on the X11 desktop, or on
a simulated Presentation Manager desktop kept in a file, where every command
can be rehearsed with a journal of the calls it makes. tembrial-capture
writes the current desktop as such a file.")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The exported menus' reader loads libsystemd at its first menu rather than
  # linking it, so dpkg-shlibdeps does not see it.
  if(TARGET linuxmenu)
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libsystemd0")
  endif()
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
endif()
include(CPack)
