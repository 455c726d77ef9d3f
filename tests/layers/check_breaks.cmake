# Runs check_includes.cmake on tests/data/layers, a tree that breaks each rule
# once, and fails unless it fails naming every break and nothing else.
#   cmake -DROOT=<tests/data/layers> -DCHECK=<check_includes.cmake> -P check_breaks.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${ROOT} -P ${CHECK}
                RESULT_VARIABLE status ERROR_VARIABLE said OUTPUT_QUIET)
string(REGEX REPLACE "[ \t\r\n]+" " " said "${said}")
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed a tree that breaks the floors")
endif()
foreach(expected
    "extra/: in no floor"
    "engine/device.h: #include <SDL2/SDL.h> (SDL only in devices, app, bench, tests)"
    "run/climbs.h: #include \"app/window.h\" (run/ may include only run)"
    "tools/sim/other_tool.h: #include \"tools/spritegen/sheet.h\" (one tool does not include another)"
    "input/: hold, ring, route include each other in a cycle")
  string(FIND "${said}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check did not say: ${expected}\nIt said: ${said}")
  endif()
endforeach()
foreach(kept "tools/sim/trace.h" "gfx/surface.h" "<vector>" "support/here.h" "upper")
  string(FIND "${said}" "${kept}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the check named an include that keeps to the rules: ${kept}\nIt said: ${said}")
  endif()
endforeach()
