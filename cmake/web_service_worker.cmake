# Writes the page's service worker (cmake -P): the worker's source with the list of the
# page's files and, as its version, a digest of their names and contents, so that the
# worker changes whenever one of them does.
#   cmake -DWEB_DIR=build-web/web -DWORKER=web/offline/sw.js -DFILES=a,b,... -P this file
# writes WEB_DIR/sw.js.
string(REPLACE "," ";" files "${FILES}")
set(contents "")
set(quoted "")
foreach(file ${files})
  file(SHA256 ${WEB_DIR}/${file} digest)
  string(APPEND contents "${file} ${digest}\n")
  list(APPEND quoted "'${file}'")
endforeach()
string(SHA256 digest "${contents}")
string(SUBSTRING ${digest} 0 16 MTX_PAGE_VERSION)
list(JOIN quoted ", " MTX_PAGE_FILES)
file(READ ${WORKER} worker)
string(CONFIGURE "${worker}" worker @ONLY)
file(WRITE ${WEB_DIR}/sw.js "${worker}")
