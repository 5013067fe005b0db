// What the window reads from its resource folder: the networks it runs, from the
// bundled model archive, as many at once as the machine's cores suit; and its message
// catalogs.
#pragma once

#include <opencv2/dnn.hpp>

#include "detect/detection_pipeline.h"

// How the window runs its networks.
DetectorSetting WindowDetectorSetting();
// The bundled SSD (throws when the model archive is missing or cannot be read).
cv::dnn::Net LoadBundledNetwork();
// The bundled networks, each read from the model archive when asked for.
NetworkLoaders BundledNetworks();

// Makes the "Veloram" catalog findable in the resource folder beside the program.
void AddResourceCatalogPath();
