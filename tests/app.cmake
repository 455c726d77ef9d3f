# The window tests drive the window through QtTest's key and shortcut events.
if(KNL_BUILD_APP)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  find_package(SDL2 REQUIRED)
  foreach(src ${KNL_APP_TESTS})
    get_filename_component(name ${src} NAME_WE)
    # The virtual pads are SDL's own; the game itself opens SDL only when it needs it.
    target_link_libraries(${name} PRIVATE Qt6::Test SDL2::SDL2)
  endforeach()
endif()
if(KNL_BUILD_APP)
  # The start-up test runs the real program too.
  add_dependencies(startup_test karstenelumdra)
  add_dependencies(arguments_test karstenelumdra)
  # Once more on a screen scaled by 1.5: enlarged by 2, reduced smoothly.
  add_test(NAME HiDpiTest.Scale1_5 COMMAND hidpi_test WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(HiDpiTest.Scale1_5 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KNL_TEST_SCALE=1.5")
endif()
if(KNL_BUILD_APP)
  find_program(KNL_READELF readelf)
  if(KNL_READELF)
    add_test(NAME startup.GameIsNotLinkedWithSdl
             COMMAND ${CMAKE_COMMAND} -DREADELF=${KNL_READELF} -DGAME=$<TARGET_FILE:karstenelumdra>
                     -P ${CMAKE_CURRENT_SOURCE_DIR}/app/load_libraries.cmake)
  else()
    add_test(NAME startup.GameIsNotLinkedWithSdl
             COMMAND sh -c "echo 'skipped: no readelf (binutils) to read the libraries the game needs'; exit 77")
  endif()
  set_tests_properties(startup.GameIsNotLinkedWithSdl PROPERTIES SKIP_RETURN_CODE 77)
endif()
