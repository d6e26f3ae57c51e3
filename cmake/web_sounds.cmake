# The site's copy of the host build's rendered sounds, as 16-bit samples (the game reads both
# kinds): half the download, and the music is most of it.
#   cmake -DFROM=build/sounds -DTO=build-web/game/sounds -DSOX=/usr/bin/sox -P web_sounds.cmake
file(REMOVE_RECURSE ${TO})
file(MAKE_DIRECTORY ${TO})
file(GLOB sounds ${FROM}/*.wav)
foreach(wav IN LISTS sounds)
  get_filename_component(name ${wav} NAME)
  execute_process(COMMAND ${SOX} -q ${wav} -b 16 -e signed-integer ${TO}/${name}
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "sox could not convert ${wav}")
  endif()
endforeach()
