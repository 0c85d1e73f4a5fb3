// The kitty keyboard protocol's state: asked at start, answered among the first keys,
// pushed by the writer's next write, popped with the other changes on every way out.
#include <mutex>
#include <span>

#include "terminal/session/sequences.hpp"
#include "terminal/session/terminal.hpp"
#include "terminal/session/terminal_state.hpp"

namespace terminal {
namespace {

constexpr TerminalChange kKeyboardProtocol = {
    .make_text = seq::kKeyboardProtocolPush,
    .undo_text = seq::kKeyboardProtocolPop,
    .drop_input_sent_before_undo = true,
};

}  // namespace

using namespace session;

void TerminalSession::QueryKeyboardProtocol() {
  if (!input_is_terminal_ || !output_is_terminal_) return;
  const std::lock_guard writer(g_state.writer);
  protocol_.store(Protocol::kAsked);
  WriteWhileOurs(out_fd_, seq::kKeyboardProtocolQuery);
}

bool TerminalSession::TakeReplies(std::span<const common::TerminalReply> replies) {
  for (const common::TerminalReply& reply : replies) {
    if (reply.kind != common::TerminalReply::Kind::kKittyFlags) continue;  // DA1: no protocol
    Protocol asked = Protocol::kAsked;
    if (protocol_.compare_exchange_strong(asked, Protocol::kAnswered)) return true;
  }
  return false;
}

// On the writer's thread, holding the writer: the push, once the terminal has answered.
void TerminalSession::PushProtocolIfAnswered() {
  Protocol answered = Protocol::kAnswered;
  if (protocol_.compare_exchange_strong(answered, Protocol::kPushed))
    MakeAsWriter(kKeyboardProtocol);
}

}  // namespace terminal
