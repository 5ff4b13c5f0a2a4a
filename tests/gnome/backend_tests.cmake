# The GNOME backend's tests (included by CMakeLists.txt): the built program with its GNOME backend against
# a stand-in for GNOME Shell with TEMBRIAL's extension (fake_shell.py) on a
# private session bus, in namespaces of its own (TEMBRIAL_IN_NAMESPACE). The stand-in logs the calls it takes; the cases check
# them beside the program's output and exit code.
if(NOT TARGET pmgnome)
  message(STATUS "GNOME backend tests: left out (the GNOME backend is not built)")
  return()
endif()
find_program(GNOME_TEST_DBUS dbus-daemon)
find_program(GNOME_TEST_UNSHARE unshare)
find_program(GNOME_TEST_SYSTEM_PYTHON python3 PATHS /usr/bin /bin NO_DEFAULT_PATH)
if(GNOME_TEST_SYSTEM_PYTHON)
  execute_process(COMMAND ${GNOME_TEST_SYSTEM_PYTHON} -c "import dbus, gi; gi.require_version('Gio', '2.0')"
                  RESULT_VARIABLE GNOME_TEST_MODULES OUTPUT_QUIET ERROR_QUIET)
endif()
if(NOT GNOME_TEST_DBUS OR NOT GNOME_TEST_UNSHARE OR NOT GNOME_TEST_SYSTEM_PYTHON OR NOT GNOME_TEST_MODULES EQUAL 0)
  message(STATUS "GNOME backend tests: left out (they need dbus-daemon, unshare and python3 with python3-dbus and python3-gi)")
  return()
endif()

set(GNOME_CASE_RUNNER ${CMAKE_CURRENT_SOURCE_DIR}/gnome_case.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fake_shell.py)
tembrial_list_cases(GNOME_CASE_LIST "GNOME tests" ${GNOME_TEST_SYSTEM_PYTHON} ${GNOME_CASE_RUNNER})
foreach(name IN LISTS GNOME_CASE_LIST)
  add_test(NAME gnome.${name}
           COMMAND ${TEMBRIAL_IN_NAMESPACE}
                   ${GNOME_TEST_SYSTEM_PYTHON} ${GNOME_CASE_RUNNER} --program $<TARGET_FILE:tembrial> ${name})
  set_tests_properties(gnome.${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
endforeach()

# The cases on a real headless GNOME Shell (gnome_desk.py's test bed), with
# our extension's forms from the build, the Wayland and X11 test clients,
# foot and mousepad; a case whose program is missing is skipped.
if(TARGET wayland_test_client AND TARGET x11_test_client AND DEFINED TEMBRIAL_GNOME_EXTENSION_DIR)
  set(GNOME_SHELL_RUNNER ${CMAKE_CURRENT_SOURCE_DIR}/shell_case.py)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gnome_desk.py)
  tembrial_list_cases(GNOME_SHELL_CASE_LIST "GNOME Shell tests" ${GNOME_TEST_SYSTEM_PYTHON} ${GNOME_SHELL_RUNNER})
  foreach(name IN LISTS GNOME_SHELL_CASE_LIST)
    add_test(NAME gnome.${name}
             COMMAND ${TEMBRIAL_IN_NAMESPACE}
                     ${GNOME_TEST_SYSTEM_PYTHON} ${GNOME_SHELL_RUNNER} --program $<TARGET_FILE:tembrial>
                     --extensions ${TEMBRIAL_GNOME_EXTENSION_DIR}
                     --wayland-client $<TARGET_FILE:wayland_test_client> --x11-client $<TARGET_FILE:x11_test_client>
                     ${name})
    set_tests_properties(gnome.${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
  endforeach()
  # The rehearsal's measure (tests/capture/rehearsal_cases.py) on GNOME Shell:
  # every case of the table on a capture and for real, each case on a shell
  # of its own (with Xwayland), in one namespace.
  add_test(NAME capture.rehearsal.gnome
           COMMAND ${TEMBRIAL_IN_NAMESPACE} ${GNOME_TEST_SYSTEM_PYTHON} ${PROJECT_SOURCE_DIR}/tests/capture/rehearsal.py gnome
                   --bin $<TARGET_FILE_DIR:tembrial> --extensions ${TEMBRIAL_GNOME_EXTENSION_DIR}
                   --client $<TARGET_FILE:wayland_test_client> --x11-client $<TARGET_FILE:x11_test_client>)
  set_tests_properties(capture.rehearsal.gnome PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 1200)
else()
  message(STATUS "GNOME backend tests on GNOME Shell: left out (they need the Wayland and X11 test clients and the extension's build)")
endif()
