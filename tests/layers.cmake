# The floors stand one way: gfx/ includes only gfx/, engine/ only engine/ and gfx/,
# input/ only input/, engine/ and gfx/, net/ only net/, engine/ and gfx/.
add_test(NAME layers.IncludesPointDown
         COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -P ${CMAKE_CURRENT_SOURCE_DIR}/layers/check_includes.cmake)
