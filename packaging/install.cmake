# SPDX-License-Identifier: GPL-3.0-or-later
# Installing like a desktop program: the programs, the editor's menu entry,
# its icon, the def file type, the manual pages; and a Debian package of all
# of it.
include(GNUInstallDirs)

# Manual pages go in compressed with gzip -9n (no name or time stamp inside,
# so two builds give the same bytes), as Debian's policy asks. A page named
# NAME.S is installed as man/manS/NAME.S.gz.
function(darvel_install_man page)
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\." "" section ${name})
  set(gz ${PROJECT_BINARY_DIR}/man/${name}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${page} ${gz}
    DEPENDS ${page} VERBATIM)
  add_custom_target(man_${name} ALL DEPENDS ${gz})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()

if(DARVEL_BUILD_UI)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/darvel-editor.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/darvel-def.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
  if(EXISTS ${PROJECT_SOURCE_DIR}/resources/icon.png)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/icon.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps
            RENAME darvel-editor.png)
  endif()
  darvel_install_man(${PROJECT_SOURCE_DIR}/packaging/DarvelEditor.1)
endif()
# darvel-def itself is installed by src/cli.
if(DARVEL_BUILD_CLI)
  darvel_install_man(${PROJECT_SOURCE_DIR}/packaging/darvel-def.1)
endif()

# The package's own documents: its copyright and its changelog, which a
# native package keeps as changelog.gz.
set(DARVEL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/darvel-editor)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${DARVEL_DOCDIR})
set(DARVEL_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${DARVEL_CHANGELOG_GZ}
  COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${PROJECT_SOURCE_DIR}/packaging/changelog ${DARVEL_CHANGELOG_GZ}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(darvel_changelog ALL DEPENDS ${DARVEL_CHANGELOG_GZ})
install(FILES ${DARVEL_CHANGELOG_GZ} DESTINATION ${DARVEL_DOCDIR})

set(CPACK_PACKAGE_NAME "darvel-editor")
set(CPACK_PACKAGE_VENDOR "DarvelEditor team")
set(CPACK_PACKAGE_CONTACT "DarvelEditor team <team@darvel.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor for Darvel def files")
# The long description under the summary (CPack indents each line).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A desktop editor for Darvel def files, small binary tables of texts with
32-bit StringIDs. It shows every text in a grid, edits texts in the grid or
in an editor box, undoes the last change, searches, copies texts over from
a second def file by matching StringIDs, and saves under a new name. Texts
show and are typed in a single-byte code page of the user's choice.
darvel-def, its command-line companion, shows, compares and checks def
files and carries their texts to PO, XLIFF and CSV files and back.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "editors")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# The program goes in without its debugging symbols.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, shared-mime-info, desktop-file-utils")
include(CPack)
