#pragma once

#include <cerrno>

namespace bellboard::platform {

// Repeats a system call that a signal interrupted (-1 with EINTR); returns its last result.
template<typename Call>
auto retryOnEintr(Call call)
{
    for (;;) {
        const auto result = call();
        if (!(result == -1 && errno == EINTR))
            return result;
    }
}

} // namespace bellboard::platform
