# The browser build of the game (scripts/web runs it under emcmake): the client's layers only,
# compiled with Debian's em++ into build/web. No server, simulator, tests or tools here.
#
#   SLOTS_WEB_DEPS    prefix holding SDL2 and Box2D built with emscripten (scripts/web)
#   SLOTS_WEB_ASSETS  a native build's asset folder (artgen runs natively)
#   SLOTS_WEB_OUT     where the site goes (index.html, slots.js, slots.wasm, the packs)
set(SLOTS_WEB_DEPS "" CACHE PATH "SDL2 and Box2D built with emscripten")
set(SLOTS_WEB_ASSETS "" CACHE PATH "the asset folder of a native build")
set(SLOTS_WEB_OUT "${CMAKE_BINARY_DIR}/site" CACHE PATH "the built site")

# Debian's header-only libraries, seen through a folder of their own (not /usr/include, whose
# C library headers are not emscripten's).
set(web_include ${CMAKE_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${web_include})
foreach(name glm nlohmann fmt stb CLI pcg_random.hpp pcg_extras.hpp pcg_uint128.hpp)
  if(NOT EXISTS ${web_include}/${name})
    file(CREATE_LINK /usr/include/${name} ${web_include}/${name} SYMBOLIC)
  endif()
endforeach()

add_library(web_thirdparty INTERFACE)
target_include_directories(web_thirdparty SYSTEM INTERFACE ${web_include} ${web_include}/stb
                                                           ${SLOTS_WEB_DEPS}/include ${SLOTS_WEB_DEPS}/include/SDL2)
target_compile_definitions(web_thirdparty INTERFACE FMT_HEADER_ONLY)
target_link_libraries(web_thirdparty INTERFACE ${SLOTS_WEB_DEPS}/lib/libSDL2.a ${SLOTS_WEB_DEPS}/lib/libbox2d.a)
# The warnings of the native build, less three this clang (14) does not take as meant:
# -Wshadow=local is gcc's, libc++ 13 keeps coroutines under std::experimental, and EM_ASM
# names its arguments $0, $1…
list(APPEND SLOTS_WARNINGS -Wno-unknown-warning-option -Wno-deprecated-experimental-coroutine
     -Wno-dollar-in-identifier-extension)
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# The layers as in the native build, less the server and the simulator: the web game talks to
# the server that served it.
# What the web forms (web_*.cpp) replace, and the in-process server.
set(SLOTS_NATIVE_ONLY_SOURCES mixer_audio.cpp picture_prefetch.cpp box_server.cpp)
add_library(slots_server INTERFACE)
add_library(slots_sim INTERFACE)
slots_layer_library(base web_thirdparty)
slots_layer_library(platform web_thirdparty)
target_compile_definitions(slots_platform PUBLIC SLOTS_DEFAULT_ASSET_DIR="/assets")
slots_layer_library(sdl)
slots_layer_library(rules web_thirdparty)
slots_layer_library(session web_thirdparty)
foreach(layer effects progression online win bonus paytable core lobby ads scenes)
  slots_layer_library(${layer})
endforeach()

add_executable(slots_web ${CMAKE_SOURCE_DIR}/app/web/main.cpp)
slots_target_defaults(slots_web)
target_link_libraries(slots_web PRIVATE slots_scenes slots_sdl)
set_target_properties(slots_web PROPERTIES OUTPUT_NAME slots SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${SLOTS_WEB_OUT})
target_link_options(
  slots_web PRIVATE -sUSE_SDL=0 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sFETCH=1 -lidbfs.js -sFORCE_FILESYSTEM=1
  -sEXPORTED_RUNTIME_METHODS=FS,UTF8ToString -sEXPORTED_FUNCTIONS=_main,_slots_store_synced,_slots_state,_slots_frame_times,_slots_frame -sMODULARIZE=0
  -sENVIRONMENT=web -sMIN_WEBGL_VERSION=1 -sMAX_WEBGL_VERSION=2 -sFULL_ES2=1 -lGL)

# The site: the page and its script, and the asset packs (tools/web/pack.py).
set(web_src ${CMAKE_SOURCE_DIR}/app/web)
add_custom_command(
  OUTPUT ${SLOTS_WEB_OUT}/index.html ${SLOTS_WEB_OUT}/shell.js
  COMMAND ${CMAKE_COMMAND} -E copy ${web_src}/index.html ${web_src}/shell.js ${SLOTS_WEB_OUT}/
  DEPENDS ${web_src}/index.html ${web_src}/shell.js)
# The packs are made again at every build (a few seconds; a sound is encoded again only when
# its WAV is newer), from whichever native build's assets were named.
add_custom_target(
  slots_web_packs
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/web/pack.py ${SLOTS_WEB_ASSETS} ${SLOTS_WEB_OUT}
  COMMENT "Packing the assets for the browser")
add_custom_target(slots_web_site ALL DEPENDS slots_web slots_web_packs ${SLOTS_WEB_OUT}/index.html)
