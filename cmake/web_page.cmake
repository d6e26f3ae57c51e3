# Copies the page (web/) into the site and stamps the service worker with the list of the
# site's files and a digest of them, so a new build replaces the offline copy.
#   cmake -DSOURCE=web -DSITE=build-web/site -P web_page.cmake
file(COPY ${SOURCE}/ DESTINATION ${SITE} PATTERN sw.js EXCLUDE)
file(GLOB_RECURSE files RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM files sw.js)
list(SORT files)
set(digests "")
set(TQ_SITE_FILES "\"./\"")
foreach(f IN LISTS files)
  file(SHA256 ${SITE}/${f} d)
  string(APPEND digests "${d}${f}")
  string(APPEND TQ_SITE_FILES ", \"${f}\"")
endforeach()
string(SHA256 all "${digests}")
string(SUBSTRING ${all} 0 16 TQ_SITE_VERSION)
configure_file(${SOURCE}/sw.js ${SITE}/sw.js @ONLY)
