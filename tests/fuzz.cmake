# The fuzzers' seed corpora replayed through their entry points, built by the
# test build's own compiler without libFuzzer (and under the sanitizers in
# make test-asan). The BMP seeds: tests/data/bmp and what bmp_test writes; the
# message seeds: what packet_test writes; the relay's: what relay_test writes. The fuzzing itself is make fuzz.
if(TARGET bmp_test AND TARGET packet_test AND TARGET relay_test)
  set(KNL_FUZZ_DIR ${PROJECT_SOURCE_DIR}/tools/fuzz)
  add_executable(bmp_replay ${KNL_FUZZ_DIR}/bmp_fuzz.cpp ${KNL_FUZZ_DIR}/replay_main.cpp)
  target_link_libraries(bmp_replay PRIVATE gfx)
  add_executable(packet_replay ${KNL_FUZZ_DIR}/packet_fuzz.cpp ${KNL_FUZZ_DIR}/replay_main.cpp)
  target_link_libraries(packet_replay PRIVATE net)
  add_executable(relay_replay ${KNL_FUZZ_DIR}/relay_fuzz.cpp ${KNL_FUZZ_DIR}/replay_main.cpp)
  target_link_libraries(relay_replay PRIVATE knl_relay net watch)

  # The tests that write the seeds run first.
  add_test(NAME fuzz.WriteSeeds COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR} sh -c
           "$<TARGET_FILE:bmp_test> --gtest_filter='DecodeBitmap.*' >/dev/null && $<TARGET_FILE:packet_test> --gtest_filter='Packet.*' >/dev/null && $<TARGET_FILE:relay_test> --gtest_filter='RelayProtocol.*' >/dev/null")
  set_tests_properties(fuzz.WriteSeeds PROPERTIES FIXTURES_SETUP fuzz_seeds TIMEOUT 60)
  add_test(NAME fuzz.ReplayBmpSeeds
           COMMAND bmp_replay ${CMAKE_CURRENT_SOURCE_DIR}/data/bmp ${CMAKE_BINARY_DIR}/bmp_seed_corpus)
  add_test(NAME fuzz.ReplayPacketSeeds COMMAND packet_replay ${CMAKE_BINARY_DIR}/packet_seed_corpus)
  add_test(NAME fuzz.ReplayRelaySeeds COMMAND relay_replay ${CMAKE_BINARY_DIR}/relay_seed_corpus)
  set_tests_properties(fuzz.ReplayBmpSeeds fuzz.ReplayPacketSeeds fuzz.ReplayRelaySeeds PROPERTIES FIXTURES_REQUIRED fuzz_seeds TIMEOUT 60)
endif()
