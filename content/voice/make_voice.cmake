# Speaks one flag announcement into OUT (cmake -P). espeak-ng reads TEXT in VOICE; sox, when
# there, trims the silence around it, levels it to -1 dB and writes 16-bit mono at 22050 Hz.
# Without espeak-ng, or if it fails, TONE writes a beep for SLOT instead, so the build goes on.
# Inputs: OUT TEXT VOICE SLOT ESPEAK SOX TONE (ESPEAK and SOX may be empty or *-NOTFOUND).
set(raw "${OUT}.espeak.wav")
set(leveled "${OUT}.sox.wav")
file(REMOVE "${raw}" "${leveled}")
set(result "")

if(ESPEAK)
  execute_process(COMMAND "${ESPEAK}" -v "${VOICE}" -s 150 -p 45 -w "${raw}" "${TEXT}"
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(rc EQUAL 0 AND EXISTS "${raw}")
    file(SIZE "${raw}" size)
    if(size GREATER 1000)
      set(result "${raw}")
    endif()
  endif()
  if(NOT result)
    message(WARNING "espeak-ng could not speak \"${TEXT}\" (${VOICE}): ${err} - writing a tone")
  endif()
else()
  message(STATUS "espeak-ng not found: ${OUT} is a tone")
endif()

if(result AND SOX)
  execute_process(COMMAND "${SOX}" -D "${raw}" -b 16 -c 1 "${leveled}"
                          rate 22050 silence 1 0.01 -50d reverse silence 1 0.01 -50d reverse
                          pad 0.03 0.08 norm -1
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(rc EQUAL 0 AND EXISTS "${leveled}")
    set(result "${leveled}")
  else()
    message(WARNING "sox could not level ${raw}: ${err} - keeping espeak-ng's file")
  endif()
endif()

if(result)
  file(RENAME "${result}" "${OUT}")
else()
  execute_process(COMMAND "${TONE}" "${OUT}" "${SLOT}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "could not write ${OUT}")
  endif()
endif()
file(REMOVE "${raw}" "${leveled}")
