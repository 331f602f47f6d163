/*
 * Gives each closed standard descriptor /dev/null, so that files opened later cannot take 0, 1 or
 * 2.
 */
#include "window/posix/standard_streams.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace runtime {

void open_closed_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        // Only EBADF marks a closed descriptor.
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

} // namespace runtime
