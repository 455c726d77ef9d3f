# The trace's writer, shared by the simulator and the page.
if(TARGET trace_test)
  target_link_libraries(trace_test PRIVATE trace)
endif()
