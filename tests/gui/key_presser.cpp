#include "key_presser.h"

#include <chrono>

#include "shell_command.h"

KeyPresser::KeyPresser(const std::string& titleRegex, const std::string& key)
    : m_thread([this, titleRegex, key] { Run(titleRegex, key); }) {}

KeyPresser::~KeyPresser() {
    m_done = true;
    m_thread.join();
}

std::vector<std::string> KeyPresser::Titles() {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_titles;
}

void KeyPresser::Run(const std::string& titleRegex, const std::string& key) {
    while (!m_done) {
        const std::string windows =
            "$(xdotool search --onlyvisible --name '" + titleRegex + "' 2>/dev/null)";
        // The title is kept before the key goes, so a key that ends the window at once
        // cannot lose the title it was pressed on.
        const std::string titles =
            Capture("for w in " + windows + "; do xdotool getwindowname $w; done 2>/dev/null");
        if (!titles.empty()) {
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_titles.push_back(titles);
            }
            Capture("for w in " + windows + "; do xdotool key --window $w " + key +
                    "; done 2>/dev/null");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}
