# Writes the settings file the game ships with (ON, reload 300, armour 20), unless one is there.
if(NOT EXISTS "${OUT}")
  file(WRITE "${OUT}" "0\r\n300\r\n20\r\n")
endif()
