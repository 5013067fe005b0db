/*
 * Fits text to a pixel width by trying shortened versions against a measuring function the caller
 * supplies. FitMessage and FitWordedMessage both search with MostKept for the longest version that
 * fits, cutting with ElideMiddle, and the worded one falls back on the plain one. WrapToWidth
 * instead keeps all the words and breaks them into lines.
 */
#include "message_fit.h"

#include <wx/filename.h>

namespace {

const wxString kEllipsis = wxString::FromUTF8("\u2026");

// The most characters `shorten(keep)` may keep within width: the widths grow with
// keep, so a binary search finds it. -1 when even none is too wide.
int MostKept(const std::function<wxString(size_t)>& shorten, size_t most, int width,
             const TextWidth& measure) {
    int low = -1;
    int high = static_cast<int>(most);
    while (low < high) {
        // Rounded up so that middle is above low and each pass narrows the range. With low 3 and
        // high 4, rounding down would try 3 for ever.
        const int middle = (low + high + 1) / 2;
        if (measure(shorten(static_cast<size_t>(middle))) <= width) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}

}  // namespace

wxString ElideMiddle(const wxString& text, size_t keep) {
    if (text.length() <= keep) return text;
    // An odd count gives the end the extra character: "holiday.mp4" with keep 5 becomes "ho", the
    // ellipsis and "mp4". The ellipsis comes on top of keep.
    const size_t tail = (keep + 1) / 2;
    return text.Left(keep - tail) + kEllipsis + text.Right(tail);
}

wxString FileNameOf(const wxString& path) {
    const wxString name = wxFileName(path).GetFullName();
    return name.empty() ? path : name;
}

wxString FitMessage(const wxString& text, int width, const TextWidth& measure) {
    if (measure(text) <= width) return text;
    const auto shorten = [&text](size_t keep) { return ElideMiddle(text, keep); };
    // The whole text was just found too wide, so the search starts one character short of it.
    const int kept = MostKept(shorten, text.length() - 1, width, measure);
    // When nothing fits, the ellipsis alone is returned, even if it is wider than width.
    return shorten(kept < 0 ? 0 : static_cast<size_t>(kept));
}

wxString FitWordedMessage(const WordedMessage& message, const wxString& part, int width,
                          const TextWidth& measure) {
    const auto shorten = [&message, &part](size_t keep) {
        return message(ElideMiddle(part, keep));
    };
    // The full length is included, as the message with its whole part has not been measured yet.
    const int kept = MostKept(shorten, part.length(), width, measure);
    if (kept >= 0) return shorten(static_cast<size_t>(kept));
    // Even with the part cut down to an ellipsis the wording is too wide, so the wording is cut
    // too.
    return FitMessage(shorten(0), width, measure);
}

namespace {

// Characters from the CJK symbols on (kana, kanji, full-width forms): a line may break
// before or after any of them.
bool BreaksAnywhere(wxUniChar c) {
    return c.GetValue() >= 0x3000;
}

}  // namespace

// Adds one character at a time and breaks at the last possible place once the line is too wide.
// With room for five equal characters, "ab cd ef" overflows at the second space and becomes "ab
// cd" and "ef".
wxString WrapToWidth(const wxString& text, int width, const TextWidth& measure) {
    wxString wrapped;
    wxString line;
    size_t lastBreak = wxString::npos;  // in line: where it may end
    for (const wxUniChar c : text) {
        if (c == '\n') {
            wrapped += line + '\n';
            line.clear();
            lastBreak = wxString::npos;
            continue;
        }
        if (BreaksAnywhere(c) && !line.empty()) lastBreak = line.length();
        line += c;
        if (c == ' ') lastBreak = line.length();
        // Without a place to break, the line goes on growing past width until one turns up.
        if (measure(line) <= width || lastBreak == wxString::npos || lastBreak == 0) continue;
        wxString rest = line.Mid(lastBreak);
        wxString head = line.Left(lastBreak);
        head.Trim(true);
        wrapped += head + '\n';
        line = rest;
        lastBreak = wxString::npos;
        // Places count from the start of the line, which has moved, so they are looked for again;
        // from 1, as a break at 0 would leave an empty line.
        for (size_t i = 1; i < line.length(); ++i) {
            if (BreaksAnywhere(line[i]) || line[i - 1] == ' ') lastBreak = i;
        }
    }
    return wrapped + line;
}
