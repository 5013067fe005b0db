/*
 * Quotes text for the shell and collects what a command prints; its exit status is not reported.
 */
#include "shell_command.h"

#include <cstdio>

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    // Single quotes allow no escape inside them, so each one closes, escapes and reopens: it's
    // becomes 'it'\''s'.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string Capture(const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
    return text;
}
