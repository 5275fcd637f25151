/*
 * Finds which PipeWire client configuration to name, and the PulseAudio layer's smallest quantum,
 * by loading the installed configuration files through the library itself. Each public function
 * works its answer out once, in a function-local static. loadConf initialises the library on its
 * first use. minQuantumIn only parses text, so it can be given a section's text directly.
 */
#include "audio/pipewireconfig.h"

#include <pipewire/pipewire.h>
// Older releases' conf.h declares its functions without C linkage for C++.
extern "C" {
#include <pipewire/conf.h>
}

#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>

namespace bellboard::platform::audio {

namespace {

bool loadConf(const char *name, pw_properties *into)
{
    // pw_init runs once, on whichever caller comes first.
    static const bool initialised = (pw_init(nullptr, nullptr), true);
    (void)initialised;
    return into != nullptr && pw_conf_load_conf(nullptr, name, into) >= 0;
}

} // namespace

const char *pipewireClientConfig()
{
    static const char *const name = [] {
        pw_properties *props = pw_properties_new(nullptr, nullptr);
        // Loading succeeds only where the library still ships client-rt.conf.
        const bool legacy = loadConf("client-rt.conf", props);
        pw_properties_free(props);
        return legacy ? "client-rt.conf" : "client.conf";
    }();
    return name;
}

int minQuantumIn(const std::string &pulseProperties)
{
    // The section comes as written, comments included: a set value wins over the
    // commented-out default that Debian's file documents.
    int set = 0, documented = 0;
    std::istringstream lines(pulseProperties);
    for (std::string line; std::getline(lines, line);) {
        std::size_t at = line.find_first_not_of(" \t");
        const bool commented = at != std::string::npos && line[at] == '#';
        static constexpr std::string_view key = "pulse.min.quantum";
        at = line.find_first_not_of(" \t#", at);
        if (at == std::string::npos || line.compare(at, key.size(), key) != 0)
            continue;
        unsigned num = 0, den = 0;
        // Both the bare and the quoted forms are accepted. For example, "pulse.min.quantum =
        // 256/96000" gives 256 * 48000 / 96000 = 128 frames.
        if (std::sscanf(line.c_str() + at + key.size(), " = %u/%u", &num, &den) != 2
            && std::sscanf(line.c_str() + at + key.size(), " = \"%u/%u", &num, &den) != 2)
            continue;
        // A zero part or a numerator above 65536 skips the line and keeps any earlier value.
        if (num == 0 || den == 0 || num > 65536)
            continue;
        (commented ? documented : set) = static_cast<int>(num * 48000ULL / den);
    }
    // A set value beats the documented one, which beats 256.
    return set > 0 ? set : documented > 0 ? documented : 256;
}

int pulseLayerMinQuantum()
{
    static const int frames = [] {
        pw_properties *props = pw_properties_new(nullptr, nullptr);
        std::string section;
        // A file that fails to load leaves the section empty, which gives 256.
        if (loadConf("pipewire-pulse.conf", props)) {
            const char *text = pw_properties_get(props, "pulse.properties");
            section = text != nullptr ? text : "";
        }
        pw_properties_free(props);
        return minQuantumIn(section);
    }();
    return frames;
}

} // namespace bellboard::platform::audio
