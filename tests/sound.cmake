# The sound library's tests link it; the simulator's WAV files are compared run against run.
foreach(name sound_test)
  if(TARGET ${name})
    target_link_libraries(${name} PRIVATE sound)
  endif()
endforeach()

foreach(mode sync net sox bad)
  add_test(NAME sound.Wav.${mode}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/sound/wav_runs.sh $<TARGET_FILE:karstenelumdra-sim>
                   ${CMAKE_CURRENT_SOURCE_DIR}/data/net ${mode}
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(sound.Wav.${mode} PROPERTIES TIMEOUT 200 SKIP_RETURN_CODE 77)
endforeach()

# The sync test's sound trace is the plain run's: a tick run again hears the same.
add_test(NAME sound.SyncTrace
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/net/sync_trace.sh $<TARGET_FILE:karstenelumdra-sim> --sound-trace
                 --p1 zan --p2 kotethu --mash 7 --seed 5 --ticks 400 --matches 3
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(sound.SyncTrace PROPERTIES TIMEOUT 120)
