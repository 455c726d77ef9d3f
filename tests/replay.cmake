# Replays: the file format, keeping a bout and playing it back.
if(TARGET replay_test)
  target_link_libraries(replay_test PRIVATE replay)
endif()

# A networked bout kept on both sides plays back as the players confirmed it.
add_test(NAME replay.NetworkedBoutPlaysBack
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/replay/net_replay.sh $<TARGET_FILE:karstenelumdra-sim>
                 ${CMAKE_CURRENT_SOURCE_DIR}/data/net
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(replay.NetworkedBoutPlaysBack PROPERTIES TIMEOUT 200)

# The simulator's --replay and --save-replay, in its library and as a program.
if(TARGET replay_sim_test)
  target_link_libraries(replay_sim_test PRIVATE knl_sim)
  add_dependencies(replay_sim_test karstenelumdra-sim)
endif()

# The window's replays.
if(TARGET replay_window_test)
  target_link_libraries(replay_window_test PRIVATE replay)
endif()
if(TARGET replay_online_test)
  target_link_libraries(replay_online_test PRIVATE replay)
endif()

# Spectators watch a networked run as its players confirm it.
add_test(NAME replay.SpectatorsSeeTheConfirmedTrace
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/replay/spectators.sh $<TARGET_FILE:karstenelumdra-sim>
                 ${CMAKE_CURRENT_SOURCE_DIR}/data/net
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(replay.SpectatorsSeeTheConfirmedTrace PROPERTIES TIMEOUT 200)
if(TARGET watch_test)
  target_link_libraries(watch_test PRIVATE watch)
endif()
