#pragma once
// Standard input, output and error as the program expects to find them.

namespace terminal {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no descriptor
// the program opens later (the wake pipe, the printer) takes one of their numbers: a
// closed input then reads as an empty one, a closed error output takes everything.
// Returns whether standard output was closed: nothing written there can be seen, which the
// program reports as a write error. Call it before anything else opens a descriptor.
bool OpenClosedStandardStreams();

}  // namespace terminal
