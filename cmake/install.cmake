# Installing the game like other Linux games: the program in bin/, its pictures in
# share/veltrach/, a menu entry, icons, AppStream metadata and a manual page; `uninstall` takes
# away what an install put there, and `package` makes a Debian package of the same files.
include(GNUInstallDirs)

# Installing and packaging take what is built and build nothing more: the package check in
# `make test` must not build the unit tests into the game's folder behind its back. `make
# install` and `make package` build the game and its data first (`make build`), not the tests.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The desktop icons, drawn by the art tool at each size with real alpha.
set(ICON_SIZES 48 64 128 256)
set(ICON_FILES "")
foreach(size ${ICON_SIZES})
  list(APPEND ICON_FILES ${CMAKE_BINARY_DIR}/icons/${size}x${size}/apps/veltrach.png)
endforeach()
add_custom_command(OUTPUT ${ICON_FILES}
  COMMAND makepics --icons ${CMAKE_BINARY_DIR}/icons
  DEPENDS makepics
  COMMENT "Drawing the desktop icons")

# Texts that carry the version and the release date; the manual page and the changelog are
# compressed as Debian installs them.
set(DATA_OUT ${CMAKE_BINARY_DIR}/data)
# The project has no domain of its own yet: the id names the game in the reverse-DNS form that
# software centres ask for, and nothing in the metadata points at an address.
set(METAINFO_ID net.veltrach.veltrach)
# The controls and options come from one list, shared with the README (scripts/controls-docs).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/controls.txt
  ${CMAKE_SOURCE_DIR}/scripts/controls-docs)
foreach(piece roff:keys:MAN_KEYS roff:any:MAN_ANY roff:pads:MAN_PADS roff:options:MAN_OPTIONS
    xml:supports:METAINFO_SUPPORTS xml:options-sentence:METAINFO_OPTIONS)
  string(REPLACE ":" ";" piece "${piece}")
  list(GET piece 0 format)
  list(GET piece 1 block)
  list(GET piece 2 variable)
  execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/controls-docs ${format} ${block}
    OUTPUT_VARIABLE ${variable} OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endforeach()
configure_file(data/veltrach.metainfo.xml.in ${DATA_OUT}/${METAINFO_ID}.metainfo.xml @ONLY)
configure_file(data/veltrach.6.in ${DATA_OUT}/veltrach.6 @ONLY)
configure_file(data/changelog.in ${DATA_OUT}/changelog @ONLY)
foreach(text veltrach.6 changelog)
  add_custom_command(OUTPUT ${DATA_OUT}/${text}.gz
    COMMAND gzip -9 -n -c ${DATA_OUT}/${text} > ${DATA_OUT}/${text}.gz
    DEPENDS ${DATA_OUT}/${text}
    COMMENT "Compressing ${text}")
endforeach()
add_custom_target(install_data ALL
  DEPENDS ${ICON_FILES} ${DATA_OUT}/veltrach.6.gz ${DATA_OUT}/changelog.gz)

set(VELTRACH_DATADIR ${CMAKE_INSTALL_DATADIR}/veltrach)
install(TARGETS veltrach RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
install(FILES ${PIC_FILES} DESTINATION ${VELTRACH_DATADIR}/pics COMPONENT game)
install(FILES ${SOUND_FILES} DESTINATION ${VELTRACH_DATADIR}/sounds COMPONENT game)
install(FILES data/veltrach.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
  COMPONENT game)
foreach(size ${ICON_SIZES})
  install(FILES ${CMAKE_BINARY_DIR}/icons/${size}x${size}/apps/veltrach.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps COMPONENT game)
endforeach()
install(FILES ${DATA_OUT}/${METAINFO_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)
install(FILES ${DATA_OUT}/veltrach.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
install(FILES data/copyright ${DATA_OUT}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/veltrach COMPONENT game)

# Removes every file listed by the last install (under the same DESTDIR), then the game's own
# folders once they are empty.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
    -P ${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake
  COMMENT "Removing the installed files")

# The Debian package: veltrach_<version>_<arch>.deb with the same files under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltrach)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Veltrach developers <${VELTRACH_CONTACT}>")
set(CPACK_PACKAGE_VENDOR "The Veltrach developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The windows' fonts come from the system's font packages rather than copies in the package.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, fonts-comic-neue")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/deb-games.cmake)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "top-down tank battle for up to eight tanks on one screen
Up to eight tanks fight on one screen. Two people share one keyboard, more
join with game pads (up to eight people in all), the computer drives as
many of the other tanks as you like, and the last tank standing wins.
Tanks accelerate, reverse, turn in 36 directions, bounce off the edges and
off each other, and fire shells.")
include(CPack)
