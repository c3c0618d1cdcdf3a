# The web build: the program as WebAssembly with the web host, for a page and for Node.
#   emcmake cmake -S . -B build-web && cmake --build build-web
# gives build-web/web/ (the page: index.html, its script and style, mtxsolve.js and
# mtxsolve.wasm, the service worker that keeps them offline, the app manifest and icons),
# servable as static files, and `node build-web/web/mtxsolve.js < in > out`.
#
# The libraries are the native build's layers and its POSIX host (for the descriptors of
# standard input and output), compiled for WebAssembly with C++ exceptions on and
# std::bit_cast supplied where the toolchain's library lacks it, and the web host
# (src/host/web/); there is no 80-bit long double there, so the software engine is the only
# one. The entry point is src/web_main.cpp.

# What is sent to the browser carries no debug information.
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -DNDEBUG")

set(mtx_web_source ${CMAKE_CURRENT_SOURCE_DIR}/src/host/web)
mtx_library(host_web host/web host assertion)
foreach(library ${mtx_layers} mtx_host_posix mtx_host_web)
  target_compile_options(${library} PRIVATE -fexceptions
                         "SHELL:-include ${mtx_web_source}/bit_cast.h")
endforeach()

set(mtx_web_dir ${CMAKE_CURRENT_BINARY_DIR}/web)
add_executable(mtxsolve_web src/web_main.cpp)
target_compile_options(mtxsolve_web PRIVATE ${mtx_warnings} -fexceptions
                       "SHELL:-include ${mtx_web_source}/bit_cast.h")
target_link_libraries(mtxsolve_web PRIVATE ${mtx_layers} mtx_host_web mtx_host_posix)
set_target_properties(mtxsolve_web PROPERTIES OUTPUT_NAME mtxsolve SUFFIX .js
                      RUNTIME_OUTPUT_DIRECTORY ${mtx_web_dir})
target_link_options(mtxsolve_web PRIVATE
  -fexceptions
  -sMODULARIZE=1 -sEXPORT_NAME=createMtxsolve -sENVIRONMENT=web,node
  -sASYNCIFY=1 "SHELL:-sASYNCIFY_IMPORTS=[mtx_page_key_wait,emscripten_sleep]"
  -sASYNCIFY_STACK_SIZE=65536
  "SHELL:-sEXPORTED_RUNTIME_METHODS=[ccall]"
  "SHELL:--js-library ${mtx_web_source}/page_calls.js"
  "SHELL:--extern-post-js ${mtx_web_source}/node_run.js")
# emscripten's JavaScript optimiser loads the acorn module: Debian keeps it in its own node
# module folder (package node-acorn), which node does not search unless told.
if(EXISTS /usr/share/nodejs/acorn)
  set(mtx_node_path /usr/share/nodejs)
  if(DEFINED ENV{NODE_PATH})
    string(APPEND mtx_node_path ":$ENV{NODE_PATH}")
  endif()
  set_property(TARGET mtxsolve_web PROPERTY RULE_LAUNCH_LINK "env NODE_PATH=${mtx_node_path}")
endif()
set_property(TARGET mtxsolve_web APPEND PROPERTY LINK_DEPENDS
             ${mtx_web_source}/page_calls.js ${mtx_web_source}/node_run.js)

# The command-line run as a program of its own, for the end-to-end scripts.
find_program(MTXSOLVE_NODE node REQUIRED)
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/mtxsolve-node
     CONTENT "#!/bin/sh\nexec '${MTXSOLVE_NODE}' '${mtx_web_dir}/mtxsolve.js' \"$@\"\n"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                      WORLD_READ WORLD_EXECUTE)

enable_testing()
include(cmake/e2e_tests.cmake)
mtx_e2e_tests(web.node_transcripts ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/test_transcripts.py
              ${CMAKE_CURRENT_BINARY_DIR}/mtxsolve-node)

# The page: its files as they are, and the font made from Unifont through the program's own
# glyph table (Debian's package unifont).
find_file(MTXSOLVE_UNIFONT_HEX unifont.hex PATHS /usr/share/unifont REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set(mtx_page_files index.html style.css page.js screen.js keys.js view.js
                   offline/manifest.webmanifest)
set(mtx_page_outputs)
foreach(page_file ${mtx_page_files})
  get_filename_component(page_name ${page_file} NAME)
  add_custom_command(OUTPUT ${mtx_web_dir}/${page_name}
                     COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/web/${page_file}
                             ${mtx_web_dir}/${page_name}
                     DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/${page_file})
  list(APPEND mtx_page_outputs ${mtx_web_dir}/${page_name})
endforeach()
add_custom_command(OUTPUT ${mtx_web_dir}/font.js
                   COMMAND ${MTXSOLVE_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/web/font/make_font.js
                           ${mtx_web_dir}/mtxsolve.js ${MTXSOLVE_UNIFONT_HEX} ${mtx_web_dir}/font.js
                   DEPENDS mtxsolve_web ${CMAKE_CURRENT_SOURCE_DIR}/web/font/make_font.js
                           ${MTXSOLVE_UNIFONT_HEX})
# The app icons, drawn in the page's font.
set(mtx_page_icons ${mtx_web_dir}/icon-192.png ${mtx_web_dir}/icon-512.png)
add_custom_command(OUTPUT ${mtx_page_icons}
                   COMMAND ${MTXSOLVE_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/web/offline/make_icons.js
                           ${mtx_web_dir}/font.js ${mtx_web_dir}
                   DEPENDS ${mtx_web_dir}/font.js ${CMAKE_CURRENT_SOURCE_DIR}/web/offline/make_icons.js)
# The service worker, with every file of the page listed and their digest as its version,
# so that a change to any of them reaches the pages kept offline.
set(mtx_offline_files)
foreach(output ${mtx_page_outputs} ${mtx_web_dir}/font.js ${mtx_page_icons} ${mtx_web_dir}/mtxsolve.js
               ${mtx_web_dir}/mtxsolve.wasm)
  get_filename_component(name ${output} NAME)
  list(APPEND mtx_offline_files ${name})
endforeach()
string(REPLACE ";" "," mtx_offline_list "${mtx_offline_files}")
add_custom_command(OUTPUT ${mtx_web_dir}/sw.js
                   COMMAND ${CMAKE_COMMAND} -DWEB_DIR=${mtx_web_dir}
                           -DWORKER=${CMAKE_CURRENT_SOURCE_DIR}/web/offline/sw.js
                           -DFILES=${mtx_offline_list}
                           -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/web_service_worker.cmake
                   DEPENDS ${mtx_page_outputs} ${mtx_web_dir}/font.js ${mtx_page_icons} mtxsolve_web
                           ${CMAKE_CURRENT_SOURCE_DIR}/web/offline/sw.js
                           ${CMAKE_CURRENT_SOURCE_DIR}/cmake/web_service_worker.cmake)
add_custom_target(mtxsolve_page ALL DEPENDS ${mtx_page_outputs} ${mtx_web_dir}/font.js
                                            ${mtx_page_icons} ${mtx_web_dir}/sw.js)

add_test(NAME web.keys COMMAND ${MTXSOLVE_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/web/test_keys.mjs
                              ${mtx_web_dir})

# The page in headless Chromium. Its DevTools client (puppeteer-core, tests/web/package.json)
# is installed into the build tree by .ci/run: npm install --prefix build-web/test-client.
set(MTXSOLVE_NATIVE_BINARY "" CACHE FILEPATH
    "The native mtxsolve, for the browser test's N = 89 run side by side (optional)")
set(mtx_test_client ${CMAKE_CURRENT_BINARY_DIR}/test-client)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/tests/web/package.json ${mtx_test_client}/package.json
               COPYONLY)
add_test(NAME web.browser
         COMMAND ${MTXSOLVE_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/web/test_browser.mjs
                 ${mtx_web_dir} ${mtx_test_client} ${MTXSOLVE_NATIVE_BINARY})
set_tests_properties(web.browser PROPERTIES TIMEOUT 600)
