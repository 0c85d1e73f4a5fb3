# The layer wall: app -> console -> platform, and nothing the other way.
#   cmake -DSOURCE_DIR=<the src folder> -P layer_wall.cmake
# Fails, naming every include that breaks it:
#   - an include with ".." in its path (it reaches a layer without its folder's name);
#   - a quoted include not spelled with its layer folder ("app/", "console/", "platform/");
#   - an include of a layer the file's own layer may not see: platform sees platform/,
#     console sees console/ and platform/, the application sees app/ and the one header
#     of statements, console/statements.hpp; the browser platform sees browser/ and the
#     shared platform headers. The program entries (SOURCE_DIR itself: the terminal's
#     and the browser's) wire them together and see every layer.
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "layer_wall.cmake: set SOURCE_DIR to the source folder")
endif()

set(allowed_platform "^platform/")
set(allowed_console "^(console|platform)/")
set(allowed_app "^(app/|console/statements\\.hpp$)")
set(allowed_browser "^(browser|platform)/")
set(allowed_entry "^(app|console|platform|browser)/")

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.hpp)
list(SORT sources)
set(refused "")
foreach(source IN LISTS sources)
  if(source MATCHES "^(app|console|platform|browser)/")
    set(layer ${CMAKE_MATCH_1})
  else()
    set(layer entry)
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "include[ \t]*([\"<])([^\">]*)[\">]")
      continue()
    endif()
    set(quoted ${CMAKE_MATCH_1})
    set(path ${CMAKE_MATCH_2})
    set(reason "")
    if(path MATCHES "(^|/)\\.\\.(/|$)")
      set(reason "a relative include; spell it with its layer folder")
    elseif(path MATCHES "^(app|console|platform|browser)/" OR quoted STREQUAL "\"")
      if(NOT path MATCHES "${allowed_${layer}}")
        if(layer STREQUAL "app")
          set(reason "the application includes only app/ headers and console/statements.hpp")
        elseif(path MATCHES "^(app|console|platform|browser)/")
          set(reason "the ${layer} layer may not include ${CMAKE_MATCH_1}/")
        else()
          set(reason "spell a project include with its layer folder")
        endif()
      endif()
    endif()
    if(reason)
      string(STRIP "${line}" shown)
      string(APPEND refused "  ${source}: ${shown}: ${reason}\n")
    endif()
  endforeach()
endforeach()

if(refused)
  message(FATAL_ERROR "Includes that break the layer wall (app -> console -> platform):\n${refused}")
endif()
