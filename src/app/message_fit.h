// Shortening a status message to the width it has without losing what it says: the
// part it is about (a file's name, a box) is shortened in its middle, its words are
// not; a text of unknown parts is cut in its middle, never at an end, where English
// and Japanese put the verb.
#pragma once

#include <functional>

#include <wx/string.h>

// A text's width in pixels, as the field that shows it draws it.
using TextWidth = std::function<int(const wxString& text)>;

// A message worded around the part it is about (a file, a box), given any text that
// stands for that part.
using WordedMessage = std::function<wxString(const wxString& part)>;

// text with its middle replaced by an ellipsis so that `keep` of its characters are
// left, half from each end; the whole text when it has no more than that.
wxString ElideMiddle(const wxString& text, size_t keep);

// The message as it fits width: with the part whole, or as much of it as fits, kept
// from both ends (a file name's end holds its extension); then, as a last resort, cut
// in the middle of the whole.
wxString FitWordedMessage(const WordedMessage& message, const wxString& part, int width,
                          const TextWidth& measure);

// The text whole when it fits width, else cut in its middle as little as needed.
wxString FitMessage(const wxString& text, int width, const TextWidth& measure);

// The file's name: path's last part (path itself when it has none).
wxString FileNameOf(const wxString& path);

// The text broken into lines no wider than width where it can be: after a space, or
// between two characters of a script written without spaces (Japanese), which
// wxStaticText::Wrap never breaks. A word wider than width keeps a line of its own.
wxString WrapToWidth(const wxString& text, int width, const TextWidth& measure);
