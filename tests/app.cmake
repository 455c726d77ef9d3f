# The window tests drive the window through QtTest's key and shortcut events.
if(KNL_BUILD_APP)
  find_package(Qt6 REQUIRED COMPONENTS Test)
  foreach(src ${KNL_APP_TESTS})
    get_filename_component(name ${src} NAME_WE)
    target_link_libraries(${name} PRIVATE Qt6::Test)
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
