/*
 * Relays bytes between clients of its own Unix socket and the scheduler's socket, keeping a copy
 * of what the clients send. One thread waits for connections and starts another for each client it
 * accepts; these append to one string under the mutex. A single eventfd wakes them all when the
 * relay is destroyed.
 */
#include "spooler_relay.hpp"

#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace e2e {
namespace {

sockaddr_un AddressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must leave room for its terminating null, which the copy below includes.
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

bool WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    // A write may take only part of the bytes: if 1000 of 4096 go out, the loop continues with the
    // other 3096.
    const ssize_t done = ::write(fd, bytes, size);
    if (done <= 0) return false;
    bytes += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

// What `from` has, shown to `seen`, then passed on to `to` whole; false when either side
// is done.
template <typename Seen>
bool PassOn(int from, int to, std::array<char, 4096>& buffer, Seen seen) {
  const ssize_t got = ::read(from, buffer.data(), buffer.size());
  if (got <= 0) return false;
  const auto size = static_cast<std::size_t>(got);
  seen(std::string_view(buffer.data(), size));
  return WriteAll(to, buffer.data(), size);
}

}  // namespace

SpoolerRelay::SpoolerRelay(std::string scheduler_socket) : scheduler_(std::move(scheduler_socket)) {
  std::string pattern = (std::filesystem::temp_directory_path() / "numino-relay-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the pattern then holds the folder's real name.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  folder_ = pattern;
  socket_ = folder_ + "/relay.sock";
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = AddressOf(socket_);
  if (listener_ < 0 ||
      ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 8) != 0) {
    throw std::runtime_error("the relay cannot listen");
  }
  stop_ = ::eventfd(0, EFD_CLOEXEC);
  // Started last, because the thread uses the listener and the eventfd at once.
  acceptor_ = std::thread([this] { Accept(); });
}

SpoolerRelay::~SpoolerRelay() {
  const std::uint64_t one = 1;
  // Nobody reads the eventfd, so it stays readable and this one write ends every thread's poll.
  static_cast<void>(::write(stop_, &one, sizeof one));
  // The acceptor is joined first: it alone adds to the list of connections, which must not grow
  // during the loop below.
  acceptor_.join();
  for (std::thread& connection : connections_) connection.join();
  ::close(listener_);
  ::close(stop_);
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

std::string SpoolerRelay::Sent() const {
  const std::lock_guard lock(mutex_);
  return sent_;
}

void SpoolerRelay::Accept() {
  for (;;) {
    std::array<pollfd, 2> ready{{{listener_, POLLIN, 0}, {stop_, POLLIN, 0}}};
    if (::poll(ready.data(), ready.size(), -1) < 0 || ready[1].revents != 0) return;
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0) connections_.emplace_back([this, client] { Pass(client); });
  }
}

// Until either side closes, or the relay ends.
void SpoolerRelay::Pass(int client) {
  const int scheduler = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_un address = AddressOf(scheduler_);
  // If the scheduler cannot be reached, the client is simply closed.
  if (scheduler >= 0 &&
      ::connect(scheduler, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    std::array<char, 4096> buffer{};
    for (bool open = true; open;) {
      std::array<pollfd, 3> ready{
          {{client, POLLIN, 0}, {scheduler, POLLIN, 0}, {stop_, POLLIN, 0}}};
      if (::poll(ready.data(), ready.size(), -1) < 0 || ready[2].revents != 0) break;
      for (std::size_t from = 0; from < 2 && open; ++from) {
        // A hang-up counts too: the read then returns 0 and ends the relaying in both directions.
        if (ready[from].revents == 0) continue;
        // Index 0 is the client and 1 the scheduler, so 1 - from is the opposite side.
        open = PassOn(ready[from].fd, ready[1 - from].fd, buffer, [&](std::string_view bytes) {
          if (from != 0) return;  // only what the program sends is kept
          const std::lock_guard lock(mutex_);
          sent_.append(bytes);
        });
      }
    }
  }
  if (scheduler >= 0) ::close(scheduler);
  ::close(client);
}

}  // namespace e2e
