# Replays: the file format, keeping a bout and playing it back.
if(TARGET replay_test)
  target_link_libraries(replay_test PRIVATE replay)
endif()
