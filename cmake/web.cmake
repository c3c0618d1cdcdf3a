# The web build: the program as WebAssembly with the web host, for a page and for Node.
#   emcmake cmake -S . -B build-web && cmake --build build-web
# gives build-web/web/ (the page: index.html, its script and style, the program's two
# builds, the service worker that keeps them offline, the app manifest and icons), servable
# as static files, and `node build-web/web/mtxsolve.js < in > out`.
#
# The same sources make two programs:
#   mtxsolve-screen.js, .wasm  the page's screen and keys. Waiting for a key suspends the
#                              program and lets the page run (Asyncify), and C++ exceptions
#                              are thrown through JavaScript, which Asyncify needs;
#   mtxsolve.js, .wasm         both standard handles redirected: Node's command line and the
#                              page's file run. Its input is read as it comes and it never
#                              waits, so it is built without the means to suspend and with
#                              WebAssembly's own exceptions, which cost nothing until thrown:
#                              a run takes a fraction of the screen program's time.
# The screen's program is built from the native build's layers and its POSIX host (for the
# descriptors of standard input and output), compiled for WebAssembly with C++ exceptions on
# and std::bit_cast supplied where the toolchain's library lacks it, and the web host
# (src/host/web/); its entry point is src/web_main.cpp. The redirected one compiles the
# layers' and the POSIX host's sources once more with its own exceptions (the libraries'
# boundaries are held by the first), with src/redirected_main.cpp. There is no 80-bit long
# double there, so the software engine is the only one.

# What is sent to the browser carries no debug information.
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -DNDEBUG")

set(mtx_web_source ${CMAKE_CURRENT_SOURCE_DIR}/src/host/web)
set(mtx_bit_cast "SHELL:-include ${mtx_web_source}/bit_cast.h")
mtx_library(host_web host/web host assertion)
foreach(library ${mtx_layers} mtx_host_posix mtx_host_web)
  target_compile_options(${library} PRIVATE -fexceptions ${mtx_bit_cast})
endforeach()

set(mtx_web_dir ${CMAKE_CURRENT_BINARY_DIR}/web)
set(mtx_web_link_options
  -sMODULARIZE=1 -sENVIRONMENT=web,node
  "SHELL:-sEXPORTED_RUNTIME_METHODS=[ccall]"
  "SHELL:--js-library ${mtx_web_source}/page_calls.js")

add_executable(mtxsolve_screen src/web_main.cpp)
target_compile_options(mtxsolve_screen PRIVATE ${mtx_warnings} -fexceptions ${mtx_bit_cast})
target_link_libraries(mtxsolve_screen PRIVATE ${mtx_layers} mtx_host_web mtx_host_posix)
set_target_properties(mtxsolve_screen PROPERTIES OUTPUT_NAME mtxsolve-screen SUFFIX .js
                      RUNTIME_OUTPUT_DIRECTORY ${mtx_web_dir})
target_link_options(mtxsolve_screen PRIVATE ${mtx_web_link_options}
  -fexceptions -sEXPORT_NAME=createMtxsolveScreen
  -sASYNCIFY=1 "SHELL:-sASYNCIFY_IMPORTS=[mtx_page_key_wait,emscripten_sleep]"
  -sASYNCIFY_STACK_SIZE=65536)

set(mtx_redirected_sources ${CMAKE_CURRENT_SOURCE_DIR}/src/redirected_main.cpp
                           ${CMAKE_CURRENT_SOURCE_DIR}/src/command_line.cpp
                           ${CMAKE_CURRENT_SOURCE_DIR}/src/command_line_posix.cpp)
foreach(library ${mtx_layers} mtx_host_posix)
  get_target_property(sources ${library} SOURCES)
  list(APPEND mtx_redirected_sources ${sources})
endforeach()
add_executable(mtxsolve_redirected ${mtx_redirected_sources})
target_compile_options(mtxsolve_redirected PRIVATE ${mtx_warnings} -fwasm-exceptions ${mtx_bit_cast})
target_compile_definitions(mtxsolve_redirected PRIVATE MTXSOLVE_VERSION="${PROJECT_VERSION}")
# The include roots of the libraries compiled in, and the web host's for its header page_calls.h
# (what the script is asked) alone.
foreach(library ${mtx_layers} mtx_host_posix mtx_host_web)
  target_include_directories(mtxsolve_redirected PRIVATE
                             $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>)
endforeach()
set_target_properties(mtxsolve_redirected PROPERTIES OUTPUT_NAME mtxsolve SUFFIX .js
                      RUNTIME_OUTPUT_DIRECTORY ${mtx_web_dir})
target_link_options(mtxsolve_redirected PRIVATE ${mtx_web_link_options}
  -fwasm-exceptions -sEXPORT_NAME=createMtxsolve
  "SHELL:--extern-post-js ${mtx_web_source}/node_run.js")

# emscripten's JavaScript optimiser loads the acorn module: Debian keeps it in its own node
# module folder (package node-acorn), which node does not search unless told.
if(EXISTS /usr/share/nodejs/acorn)
  set(mtx_node_path /usr/share/nodejs)
  if(DEFINED ENV{NODE_PATH})
    string(APPEND mtx_node_path ":$ENV{NODE_PATH}")
  endif()
  set_property(TARGET mtxsolve_screen mtxsolve_redirected PROPERTY RULE_LAUNCH_LINK
               "env NODE_PATH=${mtx_node_path}")
endif()
set_property(TARGET mtxsolve_screen mtxsolve_redirected APPEND PROPERTY LINK_DEPENDS
             ${mtx_web_source}/page_calls.js)
set_property(TARGET mtxsolve_redirected APPEND PROPERTY LINK_DEPENDS ${mtx_web_source}/node_run.js)

# The command-line run as a program of its own, for the end-to-end scripts.
find_program(MTXSOLVE_NODE node REQUIRED)
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/mtxsolve-node
     CONTENT "#!/bin/sh\nexec '${MTXSOLVE_NODE}' '${mtx_web_dir}/mtxsolve.js' \"$@\"\n"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                      WORLD_READ WORLD_EXECUTE)

enable_testing()
# The native program's end-to-end scripts that need no terminal, through Node: the
# transcripts, the command line, and the runs that other programs drive or whose input or
# output fails; each scenario a test of its own.
include(cmake/e2e_tests.cmake)
foreach(script transcripts arguments redirected)
  mtx_e2e_tests(web.node_${script} ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/test_${script}.py
                ${CMAKE_CURRENT_BINARY_DIR}/mtxsolve-node)
endforeach()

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
                           ${mtx_web_dir}/mtxsolve-screen.js ${MTXSOLVE_UNIFONT_HEX}
                           ${mtx_web_dir}/font.js
                   DEPENDS mtxsolve_screen ${CMAKE_CURRENT_SOURCE_DIR}/web/font/make_font.js
                           ${MTXSOLVE_UNIFONT_HEX})
# The app icons, drawn in the page's font.
set(mtx_page_icons ${mtx_web_dir}/icon-192.png ${mtx_web_dir}/icon-512.png)
add_custom_command(OUTPUT ${mtx_page_icons}
                   COMMAND ${MTXSOLVE_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/web/offline/make_icons.js
                           ${mtx_web_dir}/font.js ${mtx_web_dir}
                   DEPENDS ${mtx_web_dir}/font.js ${CMAKE_CURRENT_SOURCE_DIR}/web/offline/make_icons.js)
# The service worker, with every file of the page listed and their digest as its version,
# so that a change to any of them reaches the pages kept offline.
set(mtx_screen_program_files ${mtx_web_dir}/mtxsolve-screen.js ${mtx_web_dir}/mtxsolve-screen.wasm)
set(mtx_file_run_files ${mtx_web_dir}/mtxsolve.js ${mtx_web_dir}/mtxsolve.wasm)
set(mtx_offline_files)
foreach(output ${mtx_page_outputs} ${mtx_web_dir}/font.js ${mtx_page_icons}
               ${mtx_screen_program_files} ${mtx_file_run_files})
  get_filename_component(name ${output} NAME)
  list(APPEND mtx_offline_files ${name})
endforeach()
string(REPLACE ";" "," mtx_offline_list "${mtx_offline_files}")
add_custom_command(OUTPUT ${mtx_web_dir}/sw.js
                   COMMAND ${CMAKE_COMMAND} -DWEB_DIR=${mtx_web_dir}
                           -DWORKER=${CMAKE_CURRENT_SOURCE_DIR}/web/offline/sw.js
                           -DFILES=${mtx_offline_list}
                           -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/web_service_worker.cmake
                   DEPENDS ${mtx_page_outputs} ${mtx_web_dir}/font.js ${mtx_page_icons} mtxsolve_screen
                           mtxsolve_redirected
                           ${CMAKE_CURRENT_SOURCE_DIR}/web/offline/sw.js
                           ${CMAKE_CURRENT_SOURCE_DIR}/cmake/web_service_worker.cmake)
add_custom_target(mtxsolve_page ALL DEPENDS ${mtx_page_outputs} ${mtx_web_dir}/font.js
                                            ${mtx_page_icons} ${mtx_web_dir}/sw.js)

# The page's size as it is sent (gzip), printed whenever one of its files changes.
set(mtx_first_screen_files ${mtx_page_outputs} ${mtx_web_dir}/font.js ${mtx_screen_program_files})
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/web-size.txt
                   COMMAND ${MTXSOLVE_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/web/size/gzip_size.js
                           ${CMAKE_CURRENT_BINARY_DIR}/web-size.txt
                           ${mtx_first_screen_files} -- ${mtx_file_run_files}
                   DEPENDS ${mtx_page_outputs} ${mtx_web_dir}/font.js mtxsolve_screen
                           mtxsolve_redirected ${CMAKE_CURRENT_SOURCE_DIR}/web/size/gzip_size.js)
add_custom_target(mtxsolve_page_size ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/web-size.txt)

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
# The benchmark of the page's file run against the native program (its goal checked: the
# step fails over it), apart from the tests, one at a time: .ci/run runs it as a step of its own.
if(MTXSOLVE_NATIVE_BINARY)
  add_test(NAME web.benchmark.file_run
           COMMAND ${MTXSOLVE_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/web/test_browser.mjs
                   ${mtx_web_dir} ${mtx_test_client} ${MTXSOLVE_NATIVE_BINARY} --benchmark)
  set_tests_properties(web.benchmark.file_run PROPERTIES TIMEOUT 600 LABELS benchmark RUN_SERIAL ON)
endif()
