# The game is not linked with SDL: it opens SDL when it first looks for pads,
# so that SDL's sound, Wayland and codec libraries do not load with it.
#   cmake -DREADELF=<readelf> -DGAME=<karstenelumdra> -P load_libraries.cmake
execute_process(COMMAND ${READELF} -d ${GAME} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "readelf cannot read ${GAME}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*" needed "${dynamic}")
if(NOT needed)
  message(FATAL_ERROR "no needed libraries found in ${GAME}")
endif()
foreach(line ${needed})
  if(line MATCHES "SDL")
    message(FATAL_ERROR "the game loads SDL with itself: ${line}")
  endif()
endforeach()
list(LENGTH needed count)
message("the game loads ${count} libraries with itself, SDL not among them")
