/*
 * Tells call sites apart, comparing the file names' text only when their pointers differ.
 */
#include "console/idle_rule.hpp"

#include <cstring>

namespace console {

bool StatementSite::operator==(const StatementSite& other) const {
  return line == other.line && column == other.column &&
         (file == other.file || std::strcmp(file, other.file) == 0);
}

}  // namespace console
