# Runs fontgen on a font folder that lacks the fonts and on one whose font is
# garbage: each must fail with exit status 1, one line on stderr that names
# the Debian package, and no output file.
# cmake -DFONTGEN=path -DWORK=scratch-folder -P check_bad_fonts.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/missing ${WORK}/garbage)
file(WRITE ${WORK}/garbage/shnm8x16r.pcf.gz "this is not a font\n")

foreach(case missing garbage)
  execute_process(COMMAND ${FONTGEN} ${WORK}/${case}.cpp ${WORK}/${case}
                  RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_VARIABLE out)
  string(REGEX MATCHALL "\n" breaks "${err}")
  list(LENGTH breaks lines)
  if(NOT status EQUAL 1 OR NOT lines EQUAL 1 OR NOT err MATCHES "^fontgen: .*shnm8x16r.*xfonts-shinonome")
    message(FATAL_ERROR "${case} font: status ${status}, stderr: ${err}")
  endif()
  if(EXISTS ${WORK}/${case}.cpp OR EXISTS ${WORK}/${case}.cpp.tmp)
    message(FATAL_ERROR "${case} font: fontgen left an output file")
  endif()
  message(STATUS "${case} font: ${err}")
endforeach()
