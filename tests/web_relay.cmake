# The page through a relay on 127.0.0.1 in Debian's chromium (skipped until make
# web has built the page): the relay's WebSocket port (relay), the page online
# against another page and the simulator (online), and against the desktop
# window under Xvfb (window).
if(KNL_NODE AND NOT KNL_SANITIZE)
  set(KNL_RELAY_WEB_TESTS relay online)
  if(KNL_BUILD_APP)
    list(APPEND KNL_RELAY_WEB_TESTS window)
  endif()
  foreach(name ${KNL_RELAY_WEB_TESTS})
    add_test(NAME web.${name} COMMAND ${KNL_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/web/${name}_test.mjs)
    set(environment "KNL_SOURCE_DIR=${PROJECT_SOURCE_DIR};KNL_WEB_BUILD=${KNL_WEB_BUILD}"
                    "KNL_RELAY=$<TARGET_FILE:karstenelumdra-relay>;KNL_SIM=$<TARGET_FILE:karstenelumdra-sim>")
    if(name STREQUAL "window")
      list(APPEND environment "KNL_GAME=$<TARGET_FILE:karstenelumdra>")
    endif()
    set(timeout 180)  # whole bouts through the relay
    if(name STREQUAL "relay")
      set(timeout 120)
    endif()
    set_tests_properties(web.${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT ${timeout} ENVIRONMENT "${environment}")
  endforeach()
endif()
