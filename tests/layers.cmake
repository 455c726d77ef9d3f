# The floors stand one way: every folder includes only the folders below it
# (the table in check_includes.cmake and CONTRIBUTING.md), and only the shells
# reach Qt, SDL, ENet or Emscripten.
add_test(NAME layers.IncludesPointDown
         COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -P ${CMAKE_CURRENT_SOURCE_DIR}/layers/check_includes.cmake)
