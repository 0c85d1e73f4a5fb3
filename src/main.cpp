// The program entry: wires the platform (terminal, keyboard reader, renderer, printer
// device, clock) into the console services, seeds the random source and shows the title.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "app/numino.hpp"
#include "console/console.hpp"
#include "platform/printer_device.hpp"
#include "platform/renderer.hpp"
#include "platform/terminal.hpp"
#include "platform/terminal_input.hpp"

#ifndef NUMINO_VERSION
#define NUMINO_VERSION "unknown"
#endif

namespace {

constexpr std::string_view kUsage =
    "Usage: numino [--help | --version]\n"
    "Suggests numbers for the Lotto, Keno, Daily 3 and Daily 4 games in a full-screen\n"
    "80x25 text display. Press any key at the title, answer the printer question with\n"
    "Y or N, then F1-F4 draw one game each, F5 all four, F6 quits.\n"
    "Printer: the character device named by NUMINO_PRINTER (default /dev/lp0).\n"
    "NO_COLOR=1 turns colours off. See numino(6) for the keys on every terminal.\n";

// Hands what the terminal reader decodes to the keyboard service.
class TerminalKeys final : public console::KeySource {
 public:
  TerminalKeys(platform::TerminalInput& input, platform::TerminalRenderer* renderer)
      : input_(input), renderer_(renderer) {}

  void StartWatcher(console::Keyboard& keyboard) override {
    input_.StartWatcher(HandlersFor(keyboard));
  }
  std::optional<std::uint8_t> ReadByte() override { return input_.ReadByte(); }
  void Pump(console::Keyboard& keyboard) override { input_.Pump(HandlersFor(keyboard)); }

 private:
  platform::TerminalInput::Handlers HandlersFor(console::Keyboard& keyboard) {
    return {
        [&keyboard](const platform::DecodedInput& decoded) {
          for (const auto& key : decoded.keys) keyboard.OnKey(key);
        },
        [&keyboard] { keyboard.OnInputEnd(); },
        [this, &keyboard] {
          if (renderer_ != nullptr) renderer_->NoteResize();
          keyboard.Wake();
        },
    };
  }

  platform::TerminalInput& input_;
  platform::TerminalRenderer* renderer_;
};

// Arguments: none to run; --help and --version answer and exit; anything else is refused.
std::optional<int> HandleArguments(int argc, char** argv) {
  if (argc <= 1) return std::nullopt;
  const std::string_view argument = argv[1];
  if (argc == 2 && argument == "--help") {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
    return 0;
  }
  if (argc == 2 && argument == "--version") {
    std::printf("numino %s\n", NUMINO_VERSION);
    return 0;
  }
  std::fprintf(stderr, "numino: unexpected argument '%s' (try 'numino --help')\n", argv[1]);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = HandleArguments(argc, argv)) return *status;

  platform::TerminalSession session(STDIN_FILENO, STDOUT_FILENO);
  std::optional<platform::TerminalRenderer> renderer;
  std::optional<platform::PlainStream> plain;
  if (session.output_is_terminal()) {
    renderer.emplace(STDOUT_FILENO, platform::DetectCapabilities());
  } else {
    plain.emplace(STDOUT_FILENO);
  }
  platform::Display& display = renderer ? static_cast<platform::Display&>(*renderer) : *plain;

  platform::CharacterDevicePrinter printer(platform::PrinterPathFromEnvironment());
  platform::TerminalInput input(STDIN_FILENO, session.wake_fd(),
                                [&session] { return session.TakeWake(); });
  TerminalKeys keys(input, renderer ? &*renderer : nullptr);

  console::ConsoleSetup setup;
  setup.display = &display;
  setup.printer = &printer;
  setup.keys = &keys;
  setup.input_is_terminal = session.input_is_terminal();
  setup.output_is_terminal = session.output_is_terminal();
  if (plain) setup.plain_sink = [&plain](std::uint8_t byte) { plain->Put(byte); };
  console::Console services(setup);
  console::Console::Install(&services);

  int status = 0;
  try {
    console::SeedRandom(console::TimeOfDay());
    app::TitleScreen();
  } catch (const console::ProgramEnd& end) {
    status = end.status;
  }
  input.Stop();
  if (renderer) {
    renderer->Finish(services.screen.frame());
  } else {
    plain->Present(services.screen.frame());
  }
  session.Restore();
  console::Console::Install(nullptr);
  return status;
}
