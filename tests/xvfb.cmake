# The real game under a virtual X server (Xvfb), driven by xdotool and checked
# on screenshots; skipped where Xvfb, xdotool or ImageMagick is missing.
if(KNL_BUILD_APP)
  add_test(NAME xvfb.RealGame
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/xvfb/play.sh $<TARGET_FILE:karstenelumdra>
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
