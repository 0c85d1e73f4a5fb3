#pragma once
// The idle rule: when the statement about to run is the first of an unbroken run of
// statements that changed nothing (a key trap set as it was, a read of an empty queue),
// the program has gone once round a loop that changes nothing, however many statements
// the loop holds; nothing can change until the watcher has news, so the boundary waits
// for it instead of spinning. (A loop whose only change is to its own counter between
// such statements would wait too; the program has none.)
#include <cstdint>
#include <optional>
#include <source_location>

namespace console {

// Where a statement stands in the application: its call site.
struct StatementSite {
  const char* file = "";
  std::uint_least32_t line = 0;
  std::uint_least32_t column = 0;
  static StatementSite Of(const std::source_location& where) {
    return {where.file_name(), where.line(), where.column()};
  }
  bool operator==(const StatementSite& other) const;
};

// Counts are the wait's (pc/wait.hpp): a run that began at count `seen` waits for news
// after it, so nothing that came in between is missed. Sites are taken by value: kept in
// registers, they cost the boundary's common path no store to memory and load back.
class IdleRule {
 public:
  // The statement running now changed nothing; the wait stood at `seen` when it looked.
  void MarkUnchanged(std::uint32_t seen) {
    running_is_idle_ = true;
    running_seen_ = seen;
  }
  // At the boundary before the statement at `site`: the statement that ran extends the
  // run (or begins it) if it changed nothing, and ends it otherwise.
  void Arrive(StatementSite site) {
    if (!running_is_idle_) {
      idle_since_.reset();
    } else {
      running_is_idle_ = false;
      if (!idle_since_) {
        idle_since_ = running_;
        idle_seen_ = running_seen_;
      }
    }
    running_ = site;
  }
  // The wait's count when the run began, if `site` begins it: once round the loop.
  std::optional<std::uint32_t> CameRoundAt(StatementSite site) const {
    if (!idle_since_ || !(*idle_since_ == site)) return std::nullopt;
    return idle_seen_;
  }
  // Something happened that no statement of the run did (a handler ran, a wait ended):
  // the statement at `site` runs next and no run is going on.
  void StartAfresh(StatementSite site) {
    running_ = site;
    running_is_idle_ = false;
    idle_since_.reset();
  }

 private:
  StatementSite running_;                    // the statement after the last boundary
  bool running_is_idle_ = false;             // ... and it changed nothing
  std::uint32_t running_seen_ = 0;           // the wait's count when it looked
  std::optional<StatementSite> idle_since_;  // first of the unbroken idle run
  std::uint32_t idle_seen_ = 0;              // the wait's count when that run began
};

}  // namespace console
