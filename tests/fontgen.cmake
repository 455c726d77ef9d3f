# fontgen refuses a missing or broken font with one line naming the package.
add_test(NAME fontgen.BadFontsFailClearly
         COMMAND ${CMAKE_COMMAND} -DFONTGEN=$<TARGET_FILE:fontgen> -DWORK=${CMAKE_BINARY_DIR}/fontgen-check
                 -P ${PROJECT_SOURCE_DIR}/tools/fontgen/check_bad_fonts.cmake)
