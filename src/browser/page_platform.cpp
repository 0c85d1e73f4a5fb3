/*
 * Supplies the page's clock and ends a run: last frame first, then the status.
 */
#include "browser/page_platform.hpp"

#include "browser/page.hpp"
#include "browser/page_clock.hpp"

namespace browser {

pc::Clock PagePlatform::clock() const { return LocalTimeOfDay; }

void PagePlatform::Finish(pc::Frame& last, int status) {
  display_.Present(last);
  page::Ended(status);
}

}  // namespace browser
