# Installing like a desktop program: the program, its menu entry, its icon,
# the def file type; and a Debian package of all of it.
include(GNUInstallDirs)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/darvel-editor.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/darvel-def.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
if(EXISTS ${PROJECT_SOURCE_DIR}/resources/icon.png)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icon.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps
          RENAME darvel-editor.png)
endif()

set(CPACK_PACKAGE_NAME "darvel-editor")
set(CPACK_PACKAGE_VENDOR "DarvelEditor team")
set(CPACK_PACKAGE_CONTACT "DarvelEditor team <team@darvel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Editor for Darvel def files")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "editors")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, shared-mime-info, desktop-file-utils")
include(CPack)

# darvel-def's manual page, compressed as Debian ships manual pages (the
# program itself is installed by src/cli).
if(DARVEL_BUILD_CLI)
  set(DARVEL_DEF_MAN ${PROJECT_BINARY_DIR}/darvel-def.1.gz)
  add_custom_command(OUTPUT ${DARVEL_DEF_MAN}
    COMMAND sh -c "gzip -9 -n -c '${PROJECT_SOURCE_DIR}/packaging/darvel-def.1' > '${DARVEL_DEF_MAN}'"
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/darvel-def.1
    VERBATIM)
  add_custom_target(darvel_def_manual ALL DEPENDS ${DARVEL_DEF_MAN})
  install(FILES ${DARVEL_DEF_MAN} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
