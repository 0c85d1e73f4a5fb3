#include "program/run.hpp"

#include "app/numino.hpp"
#include "console/statements.hpp"

namespace program {

RunEnd Run(console::Console& services, const std::function<void(console::Console&)>& before_title) {
  console::Console::Install(&services);
  RunEnd end;
  try {
    console::SeedRandom(static_cast<double>(console::TimeOfDay()));
    if (before_title) before_title(services);
    app::TitleScreen();
  } catch (const console::ProgramEnd& ending) {
    end = {.ended = true, .status = ending.status};
  }
  console::Console::Install(nullptr);
  return end;
}

}  // namespace program
