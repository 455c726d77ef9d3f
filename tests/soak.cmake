# The sanitizer soak: in the sanitizer build, the simulator plays watch-mode
# matches for every character pair, 200,000 fight ticks in all, and a long
# keyboard-mash run, checking the state's ranges after every tick.
if(KNL_SANITIZE)
  set(KNL_SOAK_CHARACTERS kotethu myu zan)
  foreach(p1 ${KNL_SOAK_CHARACTERS})
    foreach(p2 ${KNL_SOAK_CHARACTERS})
      add_test(NAME soak_watch_${p1}_${p2}
        COMMAND karstenelumdra-sim --cpu watch --p1 ${p1} --p2 ${p2} --seed 9 --matches 1000000
                --ticks 22223 --check-invariants --quiet
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
      set_tests_properties(soak_watch_${p1}_${p2} PROPERTIES LABELS soak TIMEOUT 1200)
    endforeach()
  endforeach()
  add_test(NAME soak_mash
    COMMAND karstenelumdra-sim --cpu none --mash 17 --seed 3 --matches 1000000 --ticks 50000
            --check-invariants --quiet
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(soak_mash PROPERTIES LABELS soak TIMEOUT 1200)
endif()
