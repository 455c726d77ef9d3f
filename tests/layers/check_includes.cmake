# Fails when a library folder includes a folder above it, Qt or SDL. The floors,
# bottom up: gfx/ (the raster library), engine/ (the rules and the game's
# pictures) with input/ beside it (the shells' input rules, standing on both),
# net/ (online play, standing on both), then the shells (app/, web/, tools/)
# that nothing below may name.
#   cmake -DROOT=<source dir> -P check_includes.cmake
set(allowed_gfx gfx)
set(allowed_engine gfx engine)
set(allowed_input gfx engine input)
set(allowed_net gfx engine net)
set(allowed_sound gfx engine sound)
set(allowed_store gfx store)

set(failures "")
foreach(floor gfx engine input net sound store)
  file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${floor}/*.h ${ROOT}/${floor}/*.cpp)
  foreach(src ${sources})
    file(STRINGS ${ROOT}/${src} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${lines})
      if(line MATCHES "include[ \t]*\"([^/\"]+)/")
        list(FIND allowed_${floor} ${CMAKE_MATCH_1} at)
        if(at EQUAL -1)
          string(APPEND failures "${src}: ${line} (${floor}/ stands below ${CMAKE_MATCH_1}/)\n")
        endif()
      elseif(line MATCHES "include[ \t]*<Q")
        string(APPEND failures "${src}: ${line} (${floor}/ builds without Qt)\n")
      elseif(line MATCHES "include[ \t]*<SDL")
        string(APPEND failures "${src}: ${line} (only the shells reach the pads' devices)\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "includes that climb the floors:\n${failures}")
endif()
