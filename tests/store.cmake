# The files the game keeps: folders, atomic writes and bounded reads.
if(TARGET store_test)
  target_link_libraries(store_test PRIVATE store)
endif()
