#pragma once
// The reader's first pass over a page text: diagram tokens, page links and picture candidates, in
// text order, with the text between them.
#include <QString>
#include <QVector>
#include <optional>

namespace eklo::book::markup {

// A picture token's rectangle in PDF points of the book page and its caption.
struct PictureToken {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    QString caption;
    friend bool operator==(const PictureToken &, const PictureToken &) = default;
};

struct PageToken {
    enum class Kind {
        Text,       // text between tokens, as it stands
        Diagram,    // "@DIAGRAM" n ":" label "@": number n (0 when unreadable), trimmed label
        PageLink,   // "pg" and 1-4 digits as a whole word: number n (0 is no link)
        Picture,    // a picture of the exact form: picture
        BadPicture, // a picture candidate of another form: shown as nothing
    };
    Kind kind = Kind::Text;
    QString text; // the matched source text (for Text, the text itself)
    int number = 0;
    QString label; // the diagram label
    PictureToken picture;
};

// Splits the whole page text, left to right, at the first of a diagram token, a page link or a
// picture candidate (diagram and picture letters in any case; labels may run over line breaks).
// Every character of the input is in exactly one token's text, in order.
QVector<PageToken> scan_page_tokens(const QString &text);

// Reads a picture token of the exact form ("@IMAGE:" in upper case, four decimal numbers, ":",
// caption, "@") as a whole; nothing for anything else.
std::optional<PictureToken> parse_picture_token(const QString &token);

// True when the text holds a diagram token written with "@DIAGRAM" in upper case.
bool has_upper_case_diagram_token(const QString &text);

} // namespace eklo::book::markup
