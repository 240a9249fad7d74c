/*
 * Closes the held descriptor through Reset, on destruction too.
 */
#include "platform/files/handle.h"

#include <unistd.h>

namespace platform {

Handle::~Handle() {
    Reset();
}

void Handle::Reset(int NewFd) {
    if (Fd >= 0)
        ::close(Fd);
    Fd = NewFd;
}

int Handle::Release() {
    const int Was = Fd;
    // Keeps a later Reset from closing it.
    Fd = -1;
    return Was;
}

} // namespace platform
