#pragma once
// Writing a whole byte string to a descriptor. Uses only calls that are safe in a
// signal handler, so the restore on a terminating signal can use it too.
#include <cstdint>
#include <string_view>

namespace platform {

// Writes everything, through interruptions, partial writes and a non-blocking
// descriptor; returns how many bytes went out. Gives up quietly when the descriptor
// is gone: there is no one to tell.
std::uint64_t WriteAll(int fd, std::string_view bytes);

}  // namespace platform
