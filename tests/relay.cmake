# The relay's rooms on a simulated clock, and rooms made through a relay on 127.0.0.1.
if(TARGET relay_test)
  target_link_libraries(relay_test PRIVATE knl_relay net)
endif()

set(KNL_RELAY $<TARGET_FILE:karstenelumdra-relay>)
foreach(mode direct relay unknown unreachable relay-full room-full relay-lost flood)
  add_test(NAME net.Room.${mode}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/net/room.sh $<TARGET_FILE:karstenelumdra-sim> ${KNL_RELAY}
                   ${CMAKE_CURRENT_SOURCE_DIR}/data/net ${mode}
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(net.Room.${mode} PROPERTIES TIMEOUT 120)
endforeach()

# Across namespace routers (root only: skipped with the reason otherwise).
foreach(case cone random-one random-both one-router restart)
  add_test(NAME net.Routers.${case}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/net/routers.sh $<TARGET_FILE:karstenelumdra-sim> ${KNL_RELAY}
                   ${CMAKE_CURRENT_SOURCE_DIR}/data/net ${case}
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(net.Routers.${case} PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
endforeach()

# The window's rooms meet through a relay run in a thread of the test.
if(TARGET net_play_test)
  target_link_libraries(net_play_test PRIVATE knl_relay)
endif()

# Two real windows play a bout through a room code, under Xvfb.
if(KNL_BUILD_APP)
  add_test(NAME xvfb.OnlineRoomBout
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/xvfb/online.sh $<TARGET_FILE:karstenelumdra> ${KNL_RELAY}
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(xvfb.OnlineRoomBout PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()

if(TARGET rendezvous_test)
  target_link_libraries(rendezvous_test PRIVATE net PkgConfig::ENET)
endif()

# The relay's WebSocket port, with a page's end written in the test.
if(TARGET relay_ws_test)
  target_link_libraries(relay_ws_test PRIVATE knl_relay net)
endif()

# A page (written in the test) and the simulator play a room through one relay.
if(TARGET cross_play_test)
  target_link_libraries(cross_play_test PRIVATE knl_sim knl_relay net)
  add_dependencies(cross_play_test karstenelumdra-sim)
endif()
