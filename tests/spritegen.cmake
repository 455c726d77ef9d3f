# The sprite-sheet generator: its checks link into the test program, and the
# sheet the build made must pass the tool's own check.
target_link_libraries(spritegen_test PRIVATE spritegen_art)
target_compile_definitions(spritegen_test PRIVATE KNL_SPRITEGEN="$<TARGET_FILE:spritegen>")
add_dependencies(spritegen_test sprite_sheet)

add_test(NAME spritegen.BuiltSheetPassesCheck COMMAND spritegen --check ${CMAKE_BINARY_DIR}/KNLumdra.bmp)
