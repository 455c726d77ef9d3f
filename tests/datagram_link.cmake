# The game's own link over bare datagrams, on a simulated network and clock.
if(TARGET datagram_link_test)
  target_link_libraries(datagram_link_test PRIVATE net)
endif()
# Pages in a room of the relay's own core, in memory.
if(TARGET room_client_test)
  target_link_libraries(room_client_test PRIVATE net knl_relay)
endif()
# The page's relay address.
if(TARGET relay_address_test)
  target_link_libraries(relay_address_test PRIVATE knl_web)
endif()
# The session's transport over that link: linked without ENet, as the page is.
if(TARGET datagram_transport_test)
  target_link_libraries(datagram_transport_test PRIVATE net_session net_rooms)
endif()
