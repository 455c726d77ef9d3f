# The game's own link over bare datagrams, on a simulated network and clock.
if(TARGET datagram_link_test)
  target_link_libraries(datagram_link_test PRIVATE net)
endif()
# Pages in a room of the relay's own core, in memory.
if(TARGET room_client_test)
  target_link_libraries(room_client_test PRIVATE net knl_relay)
endif()
