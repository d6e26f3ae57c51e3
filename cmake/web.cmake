# The browser build (configured with emcmake, see scripts/web/build.sh): the libraries come
# from TQ_WEB_DEPS (built with emscripten by scripts/web/build-deps.sh), the header-only ones
# from the host's Debian packages, and the files the host build generates (the font atlas, the
# rendered sounds, the spoken announcements) from the desktop build TQ_HOST_BUILD. Targets
# carry the names the desktop's find_package calls give, so the rest of the tree reads the same.
set(TQ_WEB_DEPS "" CACHE PATH "Prefix of the libraries built with emscripten")
set(TQ_HOST_BUILD "" CACHE PATH "The desktop build whose generated files the site ships")
if(NOT EXISTS "${TQ_WEB_DEPS}/lib/libSDL2.a" OR NOT EXISTS "${TQ_HOST_BUILD}/font_atlas.bin")
  message(FATAL_ERROR "the browser build needs TQ_WEB_DEPS and TQ_HOST_BUILD: use make web")
endif()
set(TQ_BUILD_TESTS OFF CACHE BOOL "" FORCE)
set(TQ_BUILD_BENCH OFF CACHE BOOL "" FORCE)

# Headers of the host's header-only packages, one folder each, without the rest of
# /usr/include (whose C library is not emscripten's).
set(tq_web_sysinc ${CMAKE_BINARY_DIR}/sysinc)
file(MAKE_DIRECTORY ${tq_web_sysinc}/GL)
foreach(link glm nlohmann toml++ KHR GL/glcorearb.h)
  if(NOT EXISTS ${tq_web_sysinc}/${link})
    file(CREATE_LINK /usr/include/${link} ${tq_web_sysinc}/${link} SYMBOLIC)
  endif()
endforeach()
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)
# <coroutine> for this libc++, which has only the experimental one.
include_directories(BEFORE SYSTEM ${CMAKE_SOURCE_DIR}/cmake/web/include)
include_directories(SYSTEM ${TQ_WEB_DEPS}/include ${tq_web_sysinc})

function(tq_web_library name)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${ARGN}")
endfunction()
tq_web_library(SQLite::SQLite3 ${TQ_WEB_DEPS}/lib/libsqlite3.a)
tq_web_library(SDL2::SDL2 ${TQ_WEB_DEPS}/lib/libSDL2.a)
target_include_directories(SDL2::SDL2 INTERFACE ${TQ_WEB_DEPS}/include/SDL2)
tq_web_library(PkgConfig::LIBMD ${TQ_WEB_DEPS}/lib/libmd.a)
tq_web_library(PkgConfig::TOMLPP)
target_compile_definitions(PkgConfig::TOMLPP INTERFACE TOML_HEADER_ONLY=1)
tq_web_library(nlohmann_json::nlohmann_json)
tq_web_library(glm::glm)
tq_web_library(OpenGL::GL)
tq_web_library(OpenGL::EGL)
tq_web_library(Threads::Threads)
set(BULLET_INCLUDE_DIRS ${TQ_WEB_DEPS}/include/bullet)
set(BULLET_LIBRARIES ${TQ_WEB_DEPS}/lib/libBulletDynamics.a ${TQ_WEB_DEPS}/lib/libBulletCollision.a
                     ${TQ_WEB_DEPS}/lib/libLinearMath.a)

# Where the site's files sit in the page's file system (preloaded, see app/CMakeLists.txt).
set(TQ_WEB_DATA_DIR /data)
set(TQ_WEB_ASSET_DIR /assets)
