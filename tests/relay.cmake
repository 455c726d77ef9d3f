# The relay's rooms on a simulated clock, and rooms made through a relay on 127.0.0.1.
if(TARGET relay_test)
  target_link_libraries(relay_test PRIVATE knl_relay net)
endif()
