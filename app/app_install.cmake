# Install layout under the prefix:
#   bin/karstenelumdra                          the launcher: runs the game in the sheet's folder
#   libexec/karstenelumdra/karstenelumdra       the game itself
#   share/karstenelumdra/KNLumdra.bmp           the sprite sheet
#   share/applications/karstenelumdra.desktop   the desktop menu entry
#   share/icons/hicolor/32x32/apps/karstenelumdra.png
include(GNUInstallDirs)

set(KNL_GAME_DIR ${CMAKE_INSTALL_LIBEXECDIR}/karstenelumdra)
set(KNL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/karstenelumdra)

install(TARGETS karstenelumdra RUNTIME DESTINATION ${KNL_GAME_DIR})
if(TARGET sprite_sheet)
  install(FILES ${CMAKE_BINARY_DIR}/KNLumdra.bmp DESTINATION ${KNL_DATA_DIR})
  install(FILES ${KNL_ICON_PNG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps)
endif()

# The launcher finds the game and the sheet relative to itself, so the
# installed tree can be moved or installed with a different prefix.
file(RELATIVE_PATH KNL_BIN_TO_DATA /p/${CMAKE_INSTALL_BINDIR} /p/${KNL_DATA_DIR})
file(RELATIVE_PATH KNL_BIN_TO_GAME /p/${CMAKE_INSTALL_BINDIR} /p/${KNL_GAME_DIR}/karstenelumdra)
configure_file(karstenelumdra.sh.in ${CMAKE_CURRENT_BINARY_DIR}/launcher/karstenelumdra @ONLY)
install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/launcher/karstenelumdra DESTINATION ${CMAKE_INSTALL_BINDIR})

# The desktop entry names absolute paths, so it is written for the prefix
# given at install time.
install(CODE "
  set(KNL_INSTALLED_LAUNCHER \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/karstenelumdra\")
  set(KNL_INSTALLED_DATA \"\${CMAKE_INSTALL_PREFIX}/${KNL_DATA_DIR}\")
  set(entry \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/applications/karstenelumdra.desktop\")
  message(STATUS \"Installing: \${entry}\")
  configure_file(\"${CMAKE_CURRENT_SOURCE_DIR}/karstenelumdra.desktop.in\" \"\${entry}\" @ONLY)
")
