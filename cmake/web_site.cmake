# The browser build's program and its static site, build-web/site/: the page and its script
# (web/), the program's .js and .wasm, and one preloaded bundle of the game's files: the data
# files, the fonts, and the host build's font atlas, rendered sounds and announcements.
set(tq_fonts /usr/share/fonts/truetype/dejavu)
find_program(TQ_SOX sox REQUIRED)
set(tq_sounds ${CMAKE_BINARY_DIR}/sounds)
add_custom_command(OUTPUT ${tq_sounds}/converted.stamp
  COMMAND ${CMAKE_COMMAND} -DFROM=${TQ_HOST_BUILD}/sounds -DTO=${tq_sounds} -DSOX=${TQ_SOX}
          -P ${CMAKE_SOURCE_DIR}/cmake/web_sounds.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${tq_sounds}/converted.stamp
  DEPENDS ${TQ_HOST_BUILD}/sounds/rendered.stamp ${CMAKE_SOURCE_DIR}/cmake/web_sounds.cmake
  COMMENT "Converting the sounds to 16-bit samples for the site"
  VERBATIM)
add_custom_target(tq_web_sounds DEPENDS ${tq_sounds}/converted.stamp)
add_dependencies(tanqueta tq_web_sounds)
target_link_options(tanqueta PRIVATE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
  -sENVIRONMENT=web -sFORCE_FILESYSTEM=1 -lidbfs.js
  "-sEXPORTED_RUNTIME_METHODS=['FS']"
  # SDL's audio code calls these library functions of emscripten's.
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/cmake/web/sdl_library_funcs.json
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/data@${TQ_WEB_DATA_DIR}"
  "SHELL:--preload-file ${tq_sounds}@${TQ_WEB_ASSET_DIR}/sounds"
  "SHELL:--preload-file ${TQ_HOST_BUILD}/voices@${TQ_WEB_ASSET_DIR}/voices"
  "SHELL:--preload-file ${TQ_HOST_BUILD}/font_atlas.bin@${TQ_WEB_ASSET_DIR}/font_atlas.bin"
  "SHELL:--preload-file ${tq_fonts}/DejaVuSans.ttf@${tq_fonts}/DejaVuSans.ttf"
  "SHELL:--preload-file ${tq_fonts}/DejaVuSans-Bold.ttf@${tq_fonts}/DejaVuSans-Bold.ttf"
  "SHELL:--exclude-file *.stamp")
# A change of the bundled files relinks (and so re-bundles) the program.
file(GLOB tq_bundled CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/*)
set_property(TARGET tanqueta APPEND PROPERTY LINK_DEPENDS ${tq_bundled}
             ${TQ_HOST_BUILD}/font_atlas.bin ${tq_sounds}/converted.stamp)

set(TQ_WEB_SITE ${CMAKE_BINARY_DIR}/site CACHE PATH "Where the site is laid out")
set(tq_site ${TQ_WEB_SITE})
file(GLOB tq_page CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*)
add_custom_command(TARGET tanqueta POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${tq_site}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE_DIR:tanqueta>/tanqueta.js
          $<TARGET_FILE_DIR:tanqueta>/tanqueta.wasm $<TARGET_FILE_DIR:tanqueta>/tanqueta.data
          ${tq_site}
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/web -DSITE=${tq_site}
          -P ${CMAKE_SOURCE_DIR}/cmake/web_page.cmake
  COMMENT "Laying out the site in ${tq_site}"
  VERBATIM)
