#include "program/run.hpp"

#include "app/numino.hpp"
#include "console/statements.hpp"

namespace program {

RunEnd Run(console::Console& services, const std::function<void(console::Console&)>& before_title) {
  console::Console::Install(&services);
  // Given back on every way out, an exception that is no end of the program's included.
  struct Uninstall {
    ~Uninstall() { console::Console::Install(nullptr); }
  } uninstall;
  RunEnd end;
  try {
    console::SeedRandom(static_cast<double>(console::TimeOfDay()));
    if (before_title) before_title(services);
    app::TitleScreen();
  } catch (const console::ProgramEnd& ending) {
    end = {.ended = true, .status = ending.status};
  }
  return end;
}

}  // namespace program
