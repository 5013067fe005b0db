// The built model archive's networks, as the front ends load them. Header-only: each
// test target names the archive and its password itself.
#pragma once

#include "detect/detector_choice.h"
#include "face_network.h"

inline NetworkLoaders BuiltNetworks() {
    return {
        [] { return LoadFaceNetwork(VELORAM_RESOURCE_DIR "/rsrc.dat", VELORAM_ARCHIVE_PASSWORD); },
        [] {
            return LoadSmallFaceNetwork(VELORAM_RESOURCE_DIR "/rsrc.dat", VELORAM_ARCHIVE_PASSWORD);
        }};
}
