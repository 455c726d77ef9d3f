# The floors stand one way: every folder includes only the folders below it
# (the table in check_includes.cmake and CONTRIBUTING.md), and only the shells
# reach Qt, SDL, ENet or Emscripten.
add_test(NAME layers.IncludesPointDown
         COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -P ${CMAKE_CURRENT_SOURCE_DIR}/layers/check_includes.cmake)

# The check itself, on a tree that breaks each rule once: it names every break
# and nothing that keeps to the rules.
add_test(NAME layers.CheckNamesEachBreak
         COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_CURRENT_SOURCE_DIR}/data/layers
                 -DCHECK=${CMAKE_CURRENT_SOURCE_DIR}/layers/check_includes.cmake
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/layers/check_breaks.cmake)
