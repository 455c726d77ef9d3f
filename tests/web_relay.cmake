# The relay's WebSocket port from Debian's chromium (skipped until make web has built the page).
if(KNL_NODE AND NOT KNL_SANITIZE)
  add_test(NAME web.relay COMMAND ${KNL_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/web/relay_test.mjs)
  set_tests_properties(web.relay PROPERTIES
    SKIP_RETURN_CODE 77
    TIMEOUT 120
    ENVIRONMENT "KNL_SOURCE_DIR=${PROJECT_SOURCE_DIR};KNL_WEB_BUILD=${KNL_WEB_BUILD};KNL_RELAY=$<TARGET_FILE:karstenelumdra-relay>")
endif()
# The page online through a relay on 127.0.0.1, against another page.
if(KNL_NODE AND NOT KNL_SANITIZE)
  add_test(NAME web.online COMMAND ${KNL_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/web/online_test.mjs)
  set_tests_properties(web.online PROPERTIES
    SKIP_RETURN_CODE 77
    TIMEOUT 180
    ENVIRONMENT "KNL_SOURCE_DIR=${PROJECT_SOURCE_DIR};KNL_WEB_BUILD=${KNL_WEB_BUILD};KNL_RELAY=$<TARGET_FILE:karstenelumdra-relay>;KNL_SIM=$<TARGET_FILE:karstenelumdra-sim>")
endif()
# The page against the desktop window under Xvfb, through a relay on 127.0.0.1.
if(KNL_NODE AND NOT KNL_SANITIZE AND KNL_BUILD_APP)
  add_test(NAME web.window COMMAND ${KNL_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/web/window_test.mjs)
  set_tests_properties(web.window PROPERTIES
    SKIP_RETURN_CODE 77
    TIMEOUT 180
    ENVIRONMENT "KNL_SOURCE_DIR=${PROJECT_SOURCE_DIR};KNL_WEB_BUILD=${KNL_WEB_BUILD};KNL_RELAY=$<TARGET_FILE:karstenelumdra-relay>;KNL_SIM=$<TARGET_FILE:karstenelumdra-sim>;KNL_GAME=$<TARGET_FILE:karstenelumdra>")
endif()
