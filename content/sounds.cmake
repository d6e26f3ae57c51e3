# The sound bank's synthesised clips (impacts, jingles, music, combat sounds), rendered once at
# build time into <build>/sounds/*.wav; a start reads them instead of synthesising them again.
# The renderer compiles the bank's own source, so the files change whenever the synthesis does.
set(TQ_SOUND_OUTPUT_DIR ${CMAKE_BINARY_DIR}/sounds)
add_executable(tq_render_sounds ${CMAKE_CURRENT_LIST_DIR}/sounds/render_sounds.cpp
                                ${CMAKE_CURRENT_LIST_DIR}/sound_bank.cpp)
target_include_directories(tq_render_sounds PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(tq_render_sounds PRIVATE engine Threads::Threads)
set(TQ_SOUND_STAMP ${TQ_SOUND_OUTPUT_DIR}/rendered.stamp)
add_custom_command(OUTPUT ${TQ_SOUND_STAMP}
  COMMAND tq_render_sounds ${TQ_SOUND_OUTPUT_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${TQ_SOUND_STAMP}
  DEPENDS tq_render_sounds
  COMMENT "Rendering the synthesised sounds into ${TQ_SOUND_OUTPUT_DIR}"
  VERBATIM)
add_custom_target(tq_sounds DEPENDS ${TQ_SOUND_STAMP})
add_dependencies(content tq_sounds)
target_compile_definitions(content PRIVATE TQ_SOUND_DIR="${TQ_SOUND_OUTPUT_DIR}")
