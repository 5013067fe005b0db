// $TMPDIR pointed at a folder of the test's, so it sees whatever a save leaves there.
#pragma once

#include <string>

// Sets $TMPDIR to the folder while it lives, then puts back what was there, or
// nothing.
class TmpDirSetting {
public:
    explicit TmpDirSetting(const std::string& folder);
    ~TmpDirSetting();
    TmpDirSetting(const TmpDirSetting&) = delete;
    TmpDirSetting& operator=(const TmpDirSetting&) = delete;

private:
    bool m_had = false;
    std::string m_previous;
};
