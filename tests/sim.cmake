# The simulator's tests use its library and run its program.
if(TARGET sim_test)
  target_link_libraries(sim_test PRIVATE knl_sim)
  add_dependencies(sim_test karstenelumdra-sim)
endif()
