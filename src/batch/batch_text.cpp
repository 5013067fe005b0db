/*
 * Looks up translations, formats text and sets up the locale; UseCatalog has to run before the
 * first lookup that should come out translated.
 */
#include "batch_text.h"

#include <libintl.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {
constexpr const char* kDomain = "Veloram";
}

const char* _(const char* text) {
    return dgettext(kDomain, text);
}

void Complain(const std::string& text) {
    std::fprintf(stderr, "veloram-batch: %s\n", text.c_str());
}

std::string Format(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    va_list measuring;
    va_copy(measuring, arguments);
    // The first pass only measures and uses up its argument list, hence the copy. "%d frames" with
    // 12 measures 9, and the buffer takes 10 for the closing null.
    const int length = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    std::string text;
    if (length > 0) {
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, arguments);
        text.assign(buffer.data(), static_cast<size_t>(length));
    }
    va_end(arguments);
    return text;
}

void UseCatalog(const std::string& catalogFolder) {
    std::setlocale(LC_ALL, "");
    // Must follow the LC_ALL call, which would otherwise set the number format again.
    std::setlocale(LC_NUMERIC, "C");
    if (!catalogFolder.empty()) {
        bindtextdomain(kDomain, catalogFolder.c_str());
    }
    bind_textdomain_codeset(kDomain, "UTF-8");
}
