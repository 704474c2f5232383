# Installing the game like other Linux games: the program in bin/, its pictures in
# share/veltrach/, a menu entry, icons, AppStream metadata and a manual page; and the rendezvous
# service in sbin/ with its manual page and systemd unit. `uninstall` takes away what an install
# put there, and `package` makes a Debian package of each, with the same files.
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
configure_file(data/veltrach-rendezvous.8.in ${DATA_OUT}/veltrach-rendezvous.8 @ONLY)
configure_file(data/changelog-rendezvous.in ${DATA_OUT}/rendezvous/changelog @ONLY)
foreach(text veltrach.6 changelog veltrach-rendezvous.8 rendezvous/changelog)
  add_custom_command(OUTPUT ${DATA_OUT}/${text}.gz
    COMMAND gzip -9 -n -c ${DATA_OUT}/${text} > ${DATA_OUT}/${text}.gz
    DEPENDS ${DATA_OUT}/${text}
    COMMENT "Compressing ${text}")
endforeach()
add_custom_target(install_data ALL
  DEPENDS ${ICON_FILES} ${DATA_OUT}/veltrach.6.gz ${DATA_OUT}/changelog.gz
    ${DATA_OUT}/veltrach-rendezvous.8.gz ${DATA_OUT}/rendezvous/changelog.gz)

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

# The rendezvous service. Its systemd unit names the program by the prefix it is installed
# under (/usr for the package), which is known only as it is installed; systemd finds units in
# lib/systemd/system under /usr and /usr/local alike.
install(TARGETS veltrach-rendezvous RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR}
  COMPONENT rendezvous)
install(CODE "
  set(SBINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_SBINDIR}\")
  configure_file([[${CMAKE_SOURCE_DIR}/data/veltrach-rendezvous.service.in]]
    [[${DATA_OUT}/unit/veltrach-rendezvous.service]] @ONLY)
  " COMPONENT rendezvous)
install(FILES ${DATA_OUT}/unit/veltrach-rendezvous.service DESTINATION lib/systemd/system
  COMPONENT rendezvous)
install(FILES ${DATA_OUT}/veltrach-rendezvous.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8
  COMPONENT rendezvous)
install(FILES data/copyright ${DATA_OUT}/rendezvous/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/veltrach-rendezvous COMPONENT rendezvous)

# Removes every file listed by the last install (under the same DESTDIR), then the game's own
# folders once they are empty.
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DMANIFEST=${CMAKE_BINARY_DIR}/install_manifest.txt
    -P ${CMAKE_SOURCE_DIR}/cmake/uninstall.cmake
  COMMENT "Removing the installed files")

# The Debian packages: veltrach_<version>_<arch>.deb with the game's files under /usr, and
# veltrach-rendezvous_<version>_<arch>.deb with the service's.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game rendezvous)
set(CPACK_PACKAGE_NAME veltrach)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The Veltrach developers <${VELTRACH_CONTACT}>")
set(CPACK_PACKAGE_VENDOR "The Veltrach developers")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/deb-games.cmake)
set(CPACK_DEBIAN_GAME_PACKAGE_NAME veltrach)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
# The windows' fonts come from the system's font packages rather than copies in the package.
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "fonts-liberation, fonts-comic-neue")
set(CPACK_DEBIAN_RENDEZVOUS_PACKAGE_NAME veltrach-rendezvous)
set(CPACK_DEBIAN_RENDEZVOUS_PACKAGE_SECTION net)
set(CPACK_DEBIAN_RENDEZVOUS_DESCRIPTION
  "join codes and introductions for Veltrach games behind home routers
A small UDP service for an internet machine that lets people play Veltrach
online from home without forwarding ports: a hosting machine gets a join
code of six characters, and a joining machine that types it is introduced
to the host. It names the STUN and TURN servers both should use (such as
coturn beside it), with short-lived TURN credentials in coturn's
shared-secret scheme. It keeps nothing on disk, limits look-ups so that
codes cannot be guessed, and bounds its memory. A systemd unit runs it as
a user of its own with no privileges.")
set(CPACK_DEBIAN_GAME_DESCRIPTION
  "top-down tank battle for up to eight tanks on one screen
Up to eight tanks fight on one screen. Two people share one keyboard, more
join with game pads (up to eight people in all), the computer drives as
many of the other tanks as you like, and the last tank standing wins.
Tanks accelerate, reverse, turn in 36 directions, bounce off the edges and
off each other, and fire shells.")
include(CPack)
