# The layer wall's check (cmake/layer_wall.cmake) on one include at a time: each case
# is a source tree of one file, and the check must refuse exactly the wrong ones.
#   cmake -DCHECK=<layer_wall.cmake> -DWORK_DIR=<scratch folder> -P layer_wall_test.cmake
set(cases
  # file                | include line                            | verdict
  "terminal/session/a.cpp|#include \"../console/text_screen.hpp\"|refused"
  "console/a.cpp|#include \"../../elsewhere.hpp\"|refused"
  "a.cpp|#include \"./terminal/../app/numino.hpp\"|refused"
  "terminal/keys/a.cpp|#include \"terminal/keys/../keys/scan_code_keys.hpp\"|refused"
  "terminal/session/a.cpp|#include <../console/keyboard.hpp>|refused"
  "app/a.cpp|#include \"terminal/session/terminal.hpp\"|refused"
  "app/a.cpp|#include <terminal/session/terminal.hpp>|refused"
  "app/a.cpp|  #  include \"terminal/session/terminal.hpp\"|refused"
  "app/a.cpp|#include \"console/keyboard.hpp\"|refused"
  "app/a.cpp|#include \"console/statements.hpp.in\"|refused"
  "app/a.cpp|#include \"numino.hpp\"|refused"
  "console/a.hpp|#include \"app/numino.hpp\"|refused"
  "terminal/session/a.hpp|#include \"console/keyboard.hpp\"|refused"
  "terminal/session/a.hpp|#include <console/keyboard.hpp>|refused"
  "app/a.cpp|#include \"console/statements.hpp\"|allowed"
  "app/a.cpp|#include \"app/program_wide.hpp\"|allowed"
  "app/a.cpp|#include <string_view>|allowed"
  "console/a.cpp|#include \"terminal/session/terminal.hpp\"|refused"
  "console/a.hpp|#include <terminal/screen/renderer.hpp>|refused"
  "console/a.cpp|#include \"browser/page.hpp\"|refused"
  "console/a.cpp|#include \"pc/frame.hpp\"|allowed"
  "console/a.cpp|#include \"console/keyboard.hpp\"|allowed"
  "app/a.cpp|#include \"pc/frame.hpp\"|refused"
  "pc/a.hpp|#include \"console/keyboard.hpp\"|refused"
  "pc/a.hpp|#include \"terminal/session/terminal.hpp\"|refused"
  "pc/a.hpp|#include \"app/numino.hpp\"|refused"
  "pc/a.hpp|#include \"pc/frame.hpp\"|allowed"
  "terminal/session/a.cpp|#include \"app/numino.hpp\"|refused"
  "terminal/session/a.cpp|#include \"browser/page.hpp\"|refused"
  "terminal/session/a.cpp|#include \"pc/wait.hpp\"|allowed"
  "browser/a.cpp|#include \"terminal/session/terminal.hpp\"|refused"
  "browser/a.cpp|#include \"console/keyboard.hpp\"|refused"
  "browser/a.cpp|#include \"page.hpp\"|refused"
  "browser/a.cpp|#include \"browser/page.hpp\"|allowed"
  "browser/a.cpp|#include \"pc/key_source.hpp\"|allowed"
  "browser/a.cpp|#include <emscripten.h>|allowed"
  "kiosk/a.cpp|#include \"terminal/session/terminal.hpp\"|refused"
  "kiosk/a.cpp|#include \"console/keyboard.hpp\"|refused"
  "kiosk/a.cpp|#include \"kiosk/screen.hpp\"|allowed"
  "a.cpp|#include \"browser/page.hpp\"|allowed"
  "a.cpp|#include \"pc/frame.hpp\"|allowed"
  "terminal/keys/a.cpp|#include \"terminal/keys/scan_code_keys.hpp\"|allowed"
  "a.cpp|#include \"terminal/session/terminal.hpp\"|allowed"
  "browser/a.cpp|#include \"app/numino.hpp\"|refused"
  "app/a.cpp|#include \"browser/page.hpp\"|refused"
  "common/a.cpp|#include \"pc/key_event.hpp\"|allowed"
  "common/a.cpp|#include \"common/cp437.hpp\"|allowed"
  "common/a.cpp|#include \"terminal/session/write_all.hpp\"|refused"
  "common/a.cpp|#include \"console/keyboard.hpp\"|refused"
  "pc/a.hpp|#include \"common/cp437.hpp\"|refused"
  "console/a.cpp|#include \"common/cp437.hpp\"|refused"
  "app/a.cpp|#include \"common/cp437.hpp\"|refused"
  "browser/a.cpp|#include \"common/cp437.hpp\"|allowed"
  "kiosk/a.cpp|#include \"common/key_decoder.hpp\"|allowed"
  "terminal/keys/a.cpp|#include \"common/key_decoder.hpp\"|allowed"
  "terminal/screen/a.cpp|#include \"terminal/session/write_all.hpp\"|allowed"
  "terminal/keys/a.cpp|#include \"terminal/screen/renderer.hpp\"|allowed"
  "terminal/printer/a.cpp|#include \"terminal/session/signal_thread.hpp\"|allowed"
  "terminal/session/a.cpp|#include \"terminal/screen/renderer.hpp\"|refused"
  "terminal/session/a.cpp|#include \"terminal/keys/terminal_input.hpp\"|refused"
  "terminal/screen/a.cpp|#include \"terminal/keys/terminal_input.hpp\"|refused"
  "terminal/keys/a.cpp|#include \"terminal/printer/printer_choice.hpp\"|refused"
  "terminal/keys/a.cpp|#include \"terminal/attic/old.hpp\"|refused"
  "terminal/attic/a.cpp|#include <string>|refused"
  "terminal/a.cpp|#include <string>|refused"
  "browser/a.cpp|#include \"terminal/session/terminal.hpp\"|refused"
  "program/a.cpp|#include \"app/numino.hpp\"|allowed"
  "program/a.cpp|#include \"console/console.hpp\"|allowed"
  "program/a.cpp|#include \"terminal/session/terminal.hpp\"|refused"
  "program/a.cpp|#include \"common/cp437.hpp\"|refused"
  "app/a.cpp|#include \"program/run.hpp\"|refused"
  "terminal/session/a.cpp|#include \"program/run.hpp\"|refused"
  "a.cpp|#include \"program/run.hpp\"|allowed"
  "terminal/platform/a.cpp|#include \"terminal/printer/printer_choice.hpp\"|allowed"
  "terminal/printer/a.cpp|#include \"terminal/platform/terminal_platform.hpp\"|refused"
  "app/a.cpp|// #include \"terminal/session/terminal.hpp\"|allowed"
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
