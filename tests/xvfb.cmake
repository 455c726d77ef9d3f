# The real game under a virtual X server (Xvfb), driven by xdotool and checked
# on screenshots; skipped where Xvfb, xdotool or ImageMagick is missing.
# close_request plays the window manager's close button.
if(KNL_BUILD_APP)
  find_package(PkgConfig QUIET)
  if(PkgConfig_FOUND)
    pkg_check_modules(KNL_TEST_XCB QUIET IMPORTED_TARGET xcb)
  endif()
  set(close_request "")
  if(KNL_TEST_XCB_FOUND)
    add_executable(close_request xvfb/close_request.cpp)
    target_link_libraries(close_request PRIVATE PkgConfig::KNL_TEST_XCB)
    set(close_request $<TARGET_FILE:close_request>)
  endif()
  add_test(NAME xvfb.RealGame
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/xvfb/play.sh $<TARGET_FILE:karstenelumdra> ${close_request}
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(xvfb.RealGame PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()

# The pad tests once more in a real X window: a whole bout from two virtual
# pads, and a pad unplugged mid-walk.
if(KNL_BUILD_APP)
  add_test(NAME xvfb.GamepadBout
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/xvfb/run.sh $<TARGET_FILE:gamepad_window_test>
                   --gtest_filter=PadWindowTest.*
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(xvfb.GamepadBout PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()

# Two real windows play a bout online over 127.0.0.1, each on its own free port.
if(KNL_BUILD_APP)
  add_test(NAME xvfb.OnlineBout
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/xvfb/online.sh $<TARGET_FILE:karstenelumdra>
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(xvfb.OnlineBout PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()
