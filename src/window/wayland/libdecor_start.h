// Starting libdecor, as long as the compositor answers.
//
// libdecor's start waits for the compositor inside its own calls, with no
// limit: from 0.2 on its plugins make their own round trips, and the GTK
// plugin opens GTK's own connection besides. A compositor that stops
// answering then would hold the program there forever. So libdecor starts
// on a thread of its own, and past the answer limit it is given up with
// the connection it holds.
#pragma once

#include "window/wayland/wayland_handles.h"

namespace runtime {

// Starts libdecor on `display`, before anything of the program's listens on
// that connection. Raises the run-time error where it cannot start, where
// the address-space limit leaves too little for its plugin, or where it has
// not started within the answer limit: then `display` is let go of without
// being closed, as libdecor's thread may still be waiting on it.
Libdecor start_libdecor(WlDisplay& display);

// Raises what libdecor reported as its error, if it did.
void raise_decor_failure();

} // namespace runtime
