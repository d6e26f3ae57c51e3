# Flag announcements, spoken at build time into <build>/voices/en_14.wav .. es_29.wav (the sound
# bank's slot numbers). espeak-ng speaks them and sox levels them; where espeak-ng is missing
# each file is a beep instead, so the build never fails for want of a speech engine.
find_program(TQ_ESPEAK espeak-ng)
find_program(TQ_SOX sox)
if(NOT TQ_ESPEAK)
  message(STATUS "espeak-ng not found: the flag announcements will be beeps")
endif()
set(TQ_VOICE_OUTPUT_DIR ${CMAKE_BINARY_DIR}/voices)

add_executable(tq_tone_wav ${CMAKE_CURRENT_LIST_DIR}/voice/tone_wav.cpp)

# Slots 14..21 in English and 22..29 in Spanish, in the same order.
set(tq_voice_text_en
  "Blue flag taken" "Blue flag dropped" "Blue flag returned" "Blue team scores"
  "Red flag taken" "Red flag dropped" "Red flag returned" "Red team scores")
set(tq_voice_text_es
  "Bandera azul capturada" "Bandera azul perdida" "Bandera azul recuperada"
  "Punto para el equipo azul"
  "Bandera roja capturada" "Bandera roja perdida" "Bandera roja recuperada"
  "Punto para el equipo rojo")
set(tq_voice_first_en 14)
set(tq_voice_first_es 22)

# Not on the espeak-ng binary itself: if it goes away after configuring, the files become beeps
# rather than the build stopping.
set(tq_voice_depends ${CMAKE_CURRENT_LIST_FILE} ${CMAKE_CURRENT_LIST_DIR}/voice/make_voice.cmake
                     tq_tone_wav)
set(tq_voice_files)
foreach(lang en es)
  set(slot ${tq_voice_first_${lang}})
  foreach(text IN LISTS tq_voice_text_${lang})
    set(out ${TQ_VOICE_OUTPUT_DIR}/${lang}_${slot}.wav)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${TQ_VOICE_OUTPUT_DIR}
      COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DTEXT=${text} -DVOICE=${lang} -DSLOT=${slot}
              -DESPEAK=${TQ_ESPEAK} -DSOX=${TQ_SOX} -DTONE=$<TARGET_FILE:tq_tone_wav>
              -P ${CMAKE_CURRENT_LIST_DIR}/voice/make_voice.cmake
      DEPENDS ${tq_voice_depends}
      COMMENT "Speaking ${lang}_${slot}.wav: ${text}"
      VERBATIM)
    list(APPEND tq_voice_files ${out})
    math(EXPR slot "${slot} + 1")
  endforeach()
endforeach()

add_custom_target(tq_voices DEPENDS ${tq_voice_files})
add_dependencies(content tq_voices)
target_compile_definitions(content PRIVATE TQ_VOICE_DIR="${TQ_VOICE_OUTPUT_DIR}")
# The sound bank renders its tunes on worker threads.
target_link_libraries(content PRIVATE Threads::Threads)
