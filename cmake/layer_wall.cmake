# The layer wall: app -> console -> pc <- each platform, and nothing the other way.
#   cmake -DSOURCE_DIR=<the src folder> -P layer_wall.cmake
# Every folder directly under SOURCE_DIR is a layer: app/ (the application), console/
# (its services), pc/ (the data and interfaces the console and the platforms share) and
# any other folder is a platform (platform/ for terminals, browser/ for the web page;
# a new sibling folder is a platform too). Files directly in SOURCE_DIR are program
# entries, which wire the layers together and see every one.
# Fails, naming every include that breaks the wall:
#   - an include with ".." in its path (it reaches a layer without its folder's name);
#   - a quoted include not spelled with its layer folder ("console/keyboard.hpp");
#   - an include of a layer the file's own layer may not see: the application sees
#     app/ and the one header of statements, console/statements.hpp; console sees
#     console/ and pc/; pc/ sees itself; each platform sees itself and pc/.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "layer_wall.cmake: set SOURCE_DIR to the source folder")
endif()

# The platforms known before their folder exists, so that an include of one is judged
# even where the tree at hand lacks it.
set(known_layers app console pc platform browser)
file(GLOB top_level RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*)
foreach(name IN LISTS top_level)
  if(IS_DIRECTORY ${SOURCE_DIR}/${name})
    list(APPEND known_layers ${name})
  endif()
endforeach()
list(REMOVE_DUPLICATES known_layers)
list(JOIN known_layers "|" layer_names)

# The includes a file of `layer` may make.
function(allowed_for layer out)
  if(layer STREQUAL "entry")
    set(${out} "^(${layer_names})/" PARENT_SCOPE)
  elseif(layer STREQUAL "app")
    set(${out} "^(app/|console/statements\\.hpp$)" PARENT_SCOPE)
  elseif(layer STREQUAL "console")
    set(${out} "^(console|pc)/" PARENT_SCOPE)
  elseif(layer STREQUAL "pc")
    set(${out} "^pc/" PARENT_SCOPE)
  else()
    set(${out} "^(${layer}|pc)/" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.hpp)
list(SORT sources)
set(refused "")
foreach(source IN LISTS sources)
  if(source MATCHES "^([^/]+)/")
    set(layer ${CMAKE_MATCH_1})
  else()
    set(layer entry)
  endif()
  allowed_for(${layer} allowed)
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
    elseif(path MATCHES "^(${layer_names})/" OR quoted STREQUAL "\"")
      if(NOT path MATCHES "${allowed}")
        if(layer STREQUAL "app")
          set(reason "the application includes only app/ headers and console/statements.hpp")
        elseif(path MATCHES "^(${layer_names})/")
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
  message(FATAL_ERROR
    "Includes that break the layer wall (app -> console -> pc <- each platform):\n${refused}")
endif()
