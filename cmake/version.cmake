# The version and its date, from the one place they are written: the newest entry of
# debian/changelog, which the Debian package takes them from too. The program (--version),
# the page and the AppStream metadata get them from here; CHANGELOG must have the entry.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog numino_changelog_head LIMIT_COUNT 1)
if(NOT numino_changelog_head MATCHES "^numino \\(([0-9]+\\.[0-9]+\\.[0-9]+)\\) ")
  message(FATAL_ERROR "debian/changelog: the first line names no version: ${numino_changelog_head}")
endif()
set(NUMINO_VERSION ${CMAKE_MATCH_1})

# The entry's trailer: " -- name <address>  Fri, 25 Dec 2026 20:00:00 +0000".
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog numino_trailers REGEX "^ -- ")
list(GET numino_trailers 0 numino_trailer)
if(NOT numino_trailer MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "debian/changelog: the newest entry has no date: ${numino_trailer}")
endif()
set(numino_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND numino_months ${CMAKE_MATCH_2} numino_month)
math(EXPR numino_month "${numino_month} + 1")
math(EXPR numino_day "${CMAKE_MATCH_1}")
string(LENGTH "${numino_month}" numino_length)
if(numino_length EQUAL 1)
  set(numino_month 0${numino_month})
endif()
string(LENGTH "${numino_day}" numino_length)
if(numino_length EQUAL 1)
  set(numino_day 0${numino_day})
endif()
set(NUMINO_RELEASE_DATE ${CMAKE_MATCH_3}-${numino_month}-${numino_day})

file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../CHANGELOG numino_entry REGEX "^## ${NUMINO_VERSION} ")
if(NOT numino_entry)
  message(FATAL_ERROR "CHANGELOG has no entry \"## ${NUMINO_VERSION} ...\" for debian/changelog's version")
endif()
