# Run by CPack on the staged package trees (one folder per component): Debian keeps games'
# programs in /usr/games. The pictures stay in /usr/share/veltrach/, which the program finds as
# ../share/veltrach/ from there as it does from bin/.
set(usr "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/game/usr")
if(NOT EXISTS "${usr}/bin/veltrach")
  message(FATAL_ERROR "no ${usr}/bin/veltrach to move to games/")
endif()
file(MAKE_DIRECTORY "${usr}/games")
file(RENAME "${usr}/bin/veltrach" "${usr}/games/veltrach")
file(GLOB left "${usr}/bin/*")
if(NOT left)
  file(REMOVE_RECURSE "${usr}/bin")
endif()
