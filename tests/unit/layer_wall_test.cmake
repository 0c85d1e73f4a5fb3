# The layer wall's check (cmake/layer_wall.cmake) on one include at a time: each case
# is a source tree of one file, and the check must refuse exactly the wrong ones.
#   cmake -DCHECK=<layer_wall.cmake> -DWORK_DIR=<scratch folder> -P layer_wall_test.cmake
set(cases
  # file                | include line                            | verdict
  "platform/a.cpp|#include \"../console/text_screen.hpp\"|refused"
  "console/a.cpp|#include \"../../elsewhere.hpp\"|refused"
  "a.cpp|#include \"./platform/../app/numino.hpp\"|refused"
  "platform/a.cpp|#include \"platform/../platform/cp437.hpp\"|refused"
  "platform/a.cpp|#include <../console/keyboard.hpp>|refused"
  "app/a.cpp|#include \"platform/terminal.hpp\"|refused"
  "app/a.cpp|#include <platform/terminal.hpp>|refused"
  "app/a.cpp|  #  include \"platform/terminal.hpp\"|refused"
  "app/a.cpp|#include \"console/keyboard.hpp\"|refused"
  "app/a.cpp|#include \"console/statements.hpp.in\"|refused"
  "app/a.cpp|#include \"numino.hpp\"|refused"
  "console/a.hpp|#include \"app/numino.hpp\"|refused"
  "platform/a.hpp|#include \"console/keyboard.hpp\"|refused"
  "platform/a.hpp|#include <console/keyboard.hpp>|refused"
  "app/a.cpp|#include \"console/statements.hpp\"|allowed"
  "app/a.cpp|#include \"app/program_wide.hpp\"|allowed"
  "app/a.cpp|#include <string_view>|allowed"
  "console/a.cpp|#include \"platform/terminal.hpp\"|refused"
  "console/a.hpp|#include <platform/renderer.hpp>|refused"
  "console/a.cpp|#include \"browser/page.hpp\"|refused"
  "console/a.cpp|#include \"pc/frame.hpp\"|allowed"
  "console/a.cpp|#include \"console/keyboard.hpp\"|allowed"
  "app/a.cpp|#include \"pc/frame.hpp\"|refused"
  "pc/a.hpp|#include \"console/keyboard.hpp\"|refused"
  "pc/a.hpp|#include \"platform/terminal.hpp\"|refused"
  "pc/a.hpp|#include \"app/numino.hpp\"|refused"
  "pc/a.hpp|#include \"pc/frame.hpp\"|allowed"
  "platform/a.cpp|#include \"app/numino.hpp\"|refused"
  "platform/a.cpp|#include \"browser/page.hpp\"|refused"
  "platform/a.cpp|#include \"pc/wait.hpp\"|allowed"
  "browser/a.cpp|#include \"platform/terminal.hpp\"|refused"
  "browser/a.cpp|#include \"console/keyboard.hpp\"|refused"
  "browser/a.cpp|#include \"page.hpp\"|refused"
  "browser/a.cpp|#include \"browser/page.hpp\"|allowed"
  "browser/a.cpp|#include \"pc/key_source.hpp\"|allowed"
  "browser/a.cpp|#include <emscripten.h>|allowed"
  "kiosk/a.cpp|#include \"platform/terminal.hpp\"|refused"
  "kiosk/a.cpp|#include \"console/keyboard.hpp\"|refused"
  "kiosk/a.cpp|#include \"kiosk/screen.hpp\"|allowed"
  "a.cpp|#include \"browser/page.hpp\"|allowed"
  "a.cpp|#include \"pc/frame.hpp\"|allowed"
  "platform/a.cpp|#include \"platform/cp437.hpp\"|allowed"
  "a.cpp|#include \"platform/terminal.hpp\"|allowed"
  "browser/a.cpp|#include \"app/numino.hpp\"|refused"
  "app/a.cpp|#include \"browser/page.hpp\"|refused"
  "app/a.cpp|// #include \"platform/terminal.hpp\"|allowed"
)

set(failures "")
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 file)
  list(GET fields 1 include)
  list(GET fields 2 verdict)
  file(REMOVE_RECURSE ${WORK_DIR})
  file(WRITE ${WORK_DIR}/${file} "${include}\nint x;\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR} -P ${CHECK}
                  RESULT_VARIABLE result ERROR_VARIABLE report)
  if(result EQUAL 0)
    set(got allowed)
  elseif(report MATCHES "  ${file}: ")
    set(got refused)
  else()
    set(got "failed without naming ${file}: ${report}")
  endif()
  if(NOT got STREQUAL verdict)
    string(APPEND failures "  ${file} with ${include}: expected ${verdict}, got ${got}\n")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})

if(failures)
  message(FATAL_ERROR "The layer wall check judged wrongly:\n${failures}")
endif()
