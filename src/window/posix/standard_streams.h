// A program started with its standard streams closed would hand out their
// numbers to the first files it opens, and a message for stderr could then
// land in the display connection.
#pragma once

namespace runtime {

// Opens /dev/null on each of 0, 1 and 2 that is closed.
void open_closed_standard_streams();

} // namespace runtime
