// Where a blurred copy is saved: one name for the window and veloram-batch, in every
// language, since scripts, job lists and reports find copies by it.
#pragma once

#include <string>

// "<name>-blurred.mp4" for a source "<folder>/<name>.<extension>", in outputFolder or,
// when that is empty, in the source's folder. Names are UTF-8.
std::string OutputPathFor(const std::string& source, const std::string& outputFolder);
