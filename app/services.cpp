/*
 * Bundles the platform's sound player, sound warm-up and program starter into Services.
 */
#include "app/services.h"

#include "platform/launcher.h"
#include "platform/sound.h"

namespace bellboard {

Services systemServices()
{
    return {platform::PlaySoundA, platform::audio::warmUp, platform::startProgram};
}

} // namespace bellboard
