# The web page: its handlers natively, and the page itself in Debian's
# chromium once make web has built it (the browser tests skip until then).
if(TARGET web_page_test)
  target_link_libraries(web_page_test PRIVATE knl_web knl_sim)
endif()

set(KNL_WEB_BUILD ${PROJECT_SOURCE_DIR}/build-web CACHE PATH "The folder make web builds the page into")
find_program(KNL_NODE node)
# The page's tests run one group (a describe of page_test.mjs) per CTest test,
# so that CTest reports each group as it ends and the groups share the cores.
set(KNL_PAGE_TESTS ${CMAKE_CURRENT_SOURCE_DIR}/web/page_test.mjs)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KNL_PAGE_TESTS})
file(STRINGS ${KNL_PAGE_TESTS} KNL_PAGE_GROUPS REGEX "^describe\\('[^']+'")
list(TRANSFORM KNL_PAGE_GROUPS REPLACE "^describe\\('([^']+)'.*" "\\1")
file(STRINGS ${KNL_PAGE_TESTS} KNL_PAGE_LOOSE REGEX "^test\\(")
if(KNL_NODE AND NOT KNL_SANITIZE)
  set(KNL_WEB_TESTS "")
  foreach(group ${KNL_PAGE_GROUPS})
    string(REPLACE " " "_" name ${group})
    add_test(NAME web.page.${name}
             COMMAND ${KNL_NODE} --test-name-pattern=^${group}$ ${KNL_PAGE_TESTS})
    list(APPEND KNL_WEB_TESTS web.page.${name})
  endforeach()
  # Tests outside a group run with the whole file.
  if(KNL_PAGE_LOOSE OR NOT KNL_PAGE_GROUPS)
    add_test(NAME web.page COMMAND ${KNL_NODE} ${KNL_PAGE_TESTS})
    list(APPEND KNL_WEB_TESTS web.page)
  endif()
  foreach(name figures sound replay keys)
    add_test(NAME web.${name} COMMAND ${KNL_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/web/${name}_test.mjs)
    list(APPEND KNL_WEB_TESTS web.${name})
  endforeach()
  set_tests_properties(${KNL_WEB_TESTS} PROPERTIES
    SKIP_RETURN_CODE 77
    TIMEOUT 600
    ENVIRONMENT "KNL_SOURCE_DIR=${PROJECT_SOURCE_DIR};KNL_WEB_BUILD=${KNL_WEB_BUILD};KNL_SIM=$<TARGET_FILE:karstenelumdra-sim>")
endif()
# The page's online play on a relay in memory.
if(TARGET web_online_test)
  target_link_libraries(web_online_test PRIVATE knl_web knl_sim knl_relay)
endif()
