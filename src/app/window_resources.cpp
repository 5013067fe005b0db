/*
 * Supplies the networks, the detector setting for the usable cores, and the folder of message
 * catalogs. Both network loaders get their path from ModelArchive, which throws instead of handing
 * on a null path.
 */
#include "window_resources.h"
#include "usable_cores.h"

#include <stdexcept>
#include <thread>

#include <wx/translation.h>

#include "bundle.h"
#include "encryption_key.h"
#include "face_network.h"

namespace {
const char* ModelArchive() {
    const char* archive = GetBundleFilePath("rsrc", "dat");
    if (!archive) throw std::runtime_error("the model archive rsrc.dat is missing");
    return archive;
}
}  // namespace

DetectorSetting WindowDetectorSetting() {
    return ChooseDetectorSetting(UsableCores());
}

cv::dnn::Net LoadBundledNetwork() {
    return LoadFaceNetwork(ModelArchive(), GetEncryptionKey());
}

NetworkLoaders BundledNetworks() {
    // Nothing is read here: the pair holds callables, so a missing archive throws only when one is
    // called.
    return {LoadBundledNetwork,
            [] { return LoadSmallFaceNetwork(ModelArchive(), GetEncryptionKey()); }};
}

void AddResourceCatalogPath() {
    const std::string catalogs = FindResourceLayout().catalogs;
    if (!catalogs.empty())
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(wxString::FromUTF8(catalogs));
}
