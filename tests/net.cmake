# Online play: the session's own tests link the net library; the simulator
# plays networked runs over 127.0.0.1 only, each on a free port, every wait bounded.
foreach(name packet_test rollback_test session_test checksum_test link_test net_parts_test)
  if(TARGET ${name})
    target_link_libraries(${name} PRIVATE net)
  endif()
endforeach()
# The session's and the link's tests also knock on the host's door with raw ENet.
foreach(name session_test link_test)
  if(TARGET ${name})
    target_link_libraries(${name} PRIVATE PkgConfig::ENET)
  endif()
endforeach()

set(KNL_NET_DATA ${CMAKE_CURRENT_SOURCE_DIR}/data/net)
set(KNL_SIM $<TARGET_FILE:karstenelumdra-sim>)

# The sync test, for every character pair and control mode, on random keys.
foreach(cpu none 1p 2p watch)
  foreach(p1 kotethu myu zan)
    foreach(p2 kotethu myu zan)
      add_test(NAME net.SyncTest.${cpu}_${p1}_${p2}
               COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/net/sync_trace.sh ${KNL_SIM} --cpu ${cpu} --p1 ${p1}
                       --p2 ${p2} --mash 11 --seed 6 --ticks 160 --select-ticks 2
               WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
      set_tests_properties(net.SyncTest.${cpu}_${p1}_${p2} PROPERTIES TIMEOUT 120)
    endforeach()
  endforeach()
endforeach()

foreach(delay 0 60 150)
  add_test(NAME net.PairMatchesOffline.${delay}ms
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/net/pair.sh ${KNL_SIM} ${KNL_NET_DATA} ${delay}
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(net.PairMatchesOffline.${delay}ms PROPERTIES TIMEOUT 200)
endforeach()

# Random datagrams on the host's port during the bouts are dropped unseen.
add_test(NAME net.GarbageDatagrams
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/net/pair.sh ${KNL_SIM} ${KNL_NET_DATA} 0 garbage
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
set_tests_properties(net.GarbageDatagrams PROPERTIES TIMEOUT 200)

foreach(mode refused full host-lost desync slow-goodbye stopped)
  add_test(NAME net.Faults.${mode}
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/net/faults.sh ${KNL_SIM} ${KNL_NET_DATA} ${mode}
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(net.Faults.${mode} PROPERTIES TIMEOUT 60)
endforeach()

# Whole networked runs of the simulator over a link in memory, on simulated time.
if(TARGET net_table_test)
  target_link_libraries(net_table_test PRIVATE knl_sim)
endif()
