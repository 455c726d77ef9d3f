# The sources' format: clang-format 14 with the repository's .clang-format.
add_test(NAME format.Sources COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/format/check.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(format.Sources PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 60)
