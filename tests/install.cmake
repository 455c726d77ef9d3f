# The installed game: an install into a temporary prefix, its files and
# desktop entry, and the launcher starting the game from another folder.
if(KNL_BUILD_APP)
  add_test(NAME install.LauncherStartsTheInstalledGame
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/install/check.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(install.LauncherStartsTheInstalledGame PROPERTIES TIMEOUT 120)
endif()
