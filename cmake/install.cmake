# Installation: `cmake --install <build> --prefix <P>` puts the program in
# <P>/bin (on Windows with tembrial-hook.dll beside it), its manual pages in <P>/share/man/man1 and man5, and the sample
# desktop (a starting point for a desktop file of one's own) in
# <P>/share/tembrial. The directories follow GNUInstallDirs, so a packager can
# move them with the usual CMAKE_INSTALL_* variables.
include(GNUInstallDirs)

install(TARGETS tembrial RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# On Windows the hook library goes beside the program, where it looks for it.
if(TARGET tembrial_hook)
  install(TARGETS tembrial_hook RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} LIBRARY DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(TARGET tembrial-capture)
  install(TARGETS tembrial-capture RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/doc/tembrial-capture.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/doc/tembrial.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/doc/tembrial-desktop.5
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
install(FILES ${PROJECT_SOURCE_DIR}/pmsim/sample-desktop.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tembrial)
