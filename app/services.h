#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace bellboard {

// What the board asks of the system. main.cpp hands down the system's own; tests put
// recorders in their place.
struct Services
{
    // The sound service.
    std::function<std::int32_t(const char *, void *, std::uint32_t)> PlaySoundA;
    // Wakes the sound output ahead of a play.
    std::function<void()> warmUpSound;
    // Starts a program by name without waiting for it; returns an empty text when it
    // started, else the message to show.
    std::function<QString(const QString &)> startProgram;
};

// The sound service and the program starter of platform/.
Services systemServices();

} // namespace bellboard
