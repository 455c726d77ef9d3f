# The web page: its handlers natively, and the page itself in Debian's
# chromium once make web has built it (the browser tests skip until then).
if(TARGET web_page_test)
  target_link_libraries(web_page_test PRIVATE knl_web)
endif()

set(KNL_WEB_BUILD ${PROJECT_SOURCE_DIR}/build-web CACHE PATH "The folder make web builds the page into")
find_program(KNL_NODE node)
if(KNL_NODE AND NOT KNL_SANITIZE)
  foreach(name page figures sound keys)
    add_test(NAME web.${name} COMMAND ${KNL_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/web/${name}_test.mjs)
    set_tests_properties(web.${name} PROPERTIES
      SKIP_RETURN_CODE 77
      TIMEOUT 600
      ENVIRONMENT "KNL_SOURCE_DIR=${PROJECT_SOURCE_DIR};KNL_WEB_BUILD=${KNL_WEB_BUILD};KNL_SIM=$<TARGET_FILE:karstenelumdra-sim>")
  endforeach()
endif()
