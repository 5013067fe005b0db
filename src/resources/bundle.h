// Where the program finds its resources: beside it in the build tree, or in the
// shared data folders of the prefix it is installed under.
#pragma once

#include <string>

struct ResourceLayout {
    std::string resources;  // the model archive and the pictures
    std::string catalogs;   // holds <language>/LC_MESSAGES/Veloram.mo
};

// The layout for a program that sits in programFolder: its resources/ folder when it
// has one (the build tree), otherwise the installed folders relative to it. Both
// fields are empty when programFolder is.
ResourceLayout ResourceLayoutFor(const std::string& programFolder);

// The layout for the running program, found from the kernel's record of its
// executable, never from the current folder or the environment, which the user
// controls.
ResourceLayout FindResourceLayout();

extern "C" {
// Path (UTF-8) of the resource <name>.<extension> (in the layout above), or null.
// The string stays valid until the next call.
const char* GetBundleFilePath(const char* name, const char* extension);
}
