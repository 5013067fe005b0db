/*
 * Swaps an environment variable of the whole process for a scope, so nested settings must end in
 * reverse order.
 */
#include "tmpdir_setting.h"

#include <cstdlib>

TmpDirSetting::TmpDirSetting(const std::string& folder) {
    const char* previous = std::getenv("TMPDIR");
    m_had = previous != nullptr;
    // Copied before setenv, which may invalidate the pointer; m_had tells an empty value from
    // none.
    m_previous = previous ? previous : "";
    setenv("TMPDIR", folder.c_str(), 1);
}

TmpDirSetting::~TmpDirSetting() {
    if (m_had) {
        setenv("TMPDIR", m_previous.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}
