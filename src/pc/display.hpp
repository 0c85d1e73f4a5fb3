#pragma once
// Where frames go: the terminal renderer, or the plain stream when standard output is
// not a terminal. The in-process tests have none.
#include "pc/frame.hpp"

namespace pc {

class Display {
 public:
  virtual ~Display() = default;
  // Brings the output up to date with `frame` and clears frame.scrolls.
  virtual void Present(Frame& frame) = 0;
  // The console bell.
  virtual void Bell() = 0;
  // The errno of the first write of the output that failed; 0 while every write went out.
  virtual int write_error() const { return 0; }
};

}  // namespace pc
