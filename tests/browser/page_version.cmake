# The page names the version the terminal program gives (both take it from one place):
#   cmake -DNUMINO=... -DPAGE=... -P page_version.cmake
execute_process(COMMAND ${NUMINO} --version OUTPUT_VARIABLE said RESULT_VARIABLE status
                INPUT_FILE /dev/null)
if(NOT status EQUAL 0 OR NOT said MATCHES "^numino ([^\n]+)\n$")
  message(FATAL_ERROR "numino --version said \"${said}\" (status ${status})")
endif()
set(version ${CMAKE_MATCH_1})
file(READ ${PAGE} page)
string(FIND "${page}" "<meta name=\"generator\" content=\"NUMINO ${version}\">" at)
if(at EQUAL -1)
  string(REGEX MATCH "<meta name=\"generator\"[^>]*>" found "${page}")
  message(FATAL_ERROR "${PAGE} does not name NUMINO ${version}: it has \"${found}\"")
endif()
