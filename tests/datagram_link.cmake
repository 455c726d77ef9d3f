# The game's own link over bare datagrams, on a simulated network and clock.
if(TARGET datagram_link_test)
  target_link_libraries(datagram_link_test PRIVATE net)
endif()
