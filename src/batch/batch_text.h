// The batch's user-visible texts come from the window's message catalog (domain
// "Veloram"), read with libintl directly since the command line has no wxWidgets.
#pragma once

#include <string>

// The translation of text in the current locale, or text itself.
const char* _(const char* text);

// A message on the error stream, after the program's name.
void Complain(const std::string& text);

// printf-style formatting into a string; the format usually comes from _().
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Sets the locale from the environment (numbers stay in the C form, so a threshold and
// the tracks file read and write the same everywhere) and binds the catalog found in
// the folder that holds <language>/LC_MESSAGES/Veloram.mo.
void UseCatalog(const std::string& catalogFolder);
