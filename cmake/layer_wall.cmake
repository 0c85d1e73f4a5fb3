# The layer wall: app -> console -> pc <- common <- each platform, each platform -> pc,
# and nothing the other way.
#   cmake -DSOURCE_DIR=<the src folder> -P layer_wall.cmake
# Every folder directly under SOURCE_DIR is a layer: app/ (the application), console/
# (its services), pc/ (the data and interfaces the console and the platforms share),
# common/ (pure byte-stream pieces every platform may use) and any other folder is a
# platform (terminal/ for terminals, browser/ for the web page; a new sibling folder is
# a platform too). Files directly in SOURCE_DIR are program entries, which wire the
# layers together and see every one; program/ holds what every entry does alike (the
# run of the program, the command line) and sees app/, console/ and pc/.
# A platform may have rooms, its sub-folders, in an order from the ground up (the
# room_order_<platform> lists below): a room sees itself and the rooms below it.
# Fails, naming every include that breaks the wall:
#   - an include with ".." in its path (it reaches a layer without its folder's name);
#   - a quoted include not spelled with its layer folder ("console/keyboard.hpp");
#   - an include of a layer the file's own layer may not see: the application sees
#     app/ and the one header of statements, console/statements.hpp; console sees
#     console/ and pc/; pc/ sees itself; common/ sees itself and pc/; program/ sees
#     itself, app/, console/ and pc/; each platform sees itself, common/ and pc/;
#   - in a platform with rooms: an include of a room above the file's own, or a file
#     in a room the order does not name, or outside every room.
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "layer_wall.cmake: set SOURCE_DIR to the source folder")
endif()

# The platforms known before their folder exists, so that an include of one is judged
# even where the tree at hand lacks it.
set(known_layers app console pc common program terminal browser windows)

# The rooms of a platform, from the ground up: the terminal's session (set-up, the stack
# of changes, the one writer, signals, the family TERM names) carries the screen
# (capabilities, the shadow, the rasterizer, the renderer), which the keys (readers,
# decoders of scan codes, the wait) stand on; the printers need only the session; the
# platform object on top hands the parts of all of them out.
set(room_order_terminal session screen keys printer platform)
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
  elseif(layer STREQUAL "program")
    set(${out} "^(program|app|console|pc)/" PARENT_SCOPE)
  elseif(layer STREQUAL "common")
    set(${out} "^(common|pc)/" PARENT_SCOPE)
  else()
    set(${out} "^(${layer}|common|pc)/" PARENT_SCOPE)
  endif()
endfunction()

# The place of `source` among its platform's rooms, from 0 up (-1: its platform has
# none), or why it has no place.
function(room_of layer source out_index out_reason)
  set(${out_index} -1 PARENT_SCOPE)
  set(${out_reason} "" PARENT_SCOPE)
  if(NOT DEFINED room_order_${layer})
    return()
  endif()
  set(order ${room_order_${layer}})
  if(NOT source MATCHES "^${layer}/([^/]+)/")
    set(${out_reason} "a file of ${layer}/ belongs in one of its rooms (${order})" PARENT_SCOPE)
    return()
  endif()
  list(FIND order ${CMAKE_MATCH_1} index)
  if(index LESS 0)
    set(${out_reason} "${layer}/${CMAKE_MATCH_1}/ is not among the rooms of ${layer}/ (${order})"
        PARENT_SCOPE)
  endif()
  set(${out_index} ${index} PARENT_SCOPE)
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
  room_of(${layer} ${source} own_room room_refusal)
  if(room_refusal)
    string(APPEND refused "  ${source}: ${room_refusal}\n")
    continue()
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
    elseif(path MATCHES "^(${layer_names})/" OR quoted STREQUAL "\"")
      if(NOT path MATCHES "${allowed}")
        if(layer STREQUAL "app")
          set(reason "the application includes only app/ headers and console/statements.hpp")
        elseif(path MATCHES "^(${layer_names})/")
          set(reason "the ${layer} layer may not include ${CMAKE_MATCH_1}/")
        else()
          set(reason "spell a project include with its layer folder")
        endif()
      elseif(own_room GREATER_EQUAL 0 AND path MATCHES "^${layer}/")
        room_of(${layer} ${path} other_room reason)
        if(other_room GREATER own_room)
          list(GET room_order_${layer} ${own_room} own_name)
          list(GET room_order_${layer} ${other_room} other_name)
          set(reason "the ${own_name} room of ${layer}/ may not include the ${other_name} room above it")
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
    "Includes that break the layer wall (app -> console -> pc <- common <- each platform):\n${refused}")
endif()
