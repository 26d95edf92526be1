#pragma once
// The sources of the life-and-death collection's diagram import, read without the database: the
// volume's DGR folder ("MavAllL&Dv<volume>-<part>-p<form>[-<suffix>].dgr", one file a diagram), a
// file as one SGF diagram, the forms ("## Форма N") and their level-3 headings in the page texts,
// and the printed page numbers and links of the index pages.
#include <QList>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <utility>

namespace eklo::book::editor::mav_life_death {

// Everything the import creates carries this prefix: diagram names and the labels of its tokens.
inline constexpr char NAME_PREFIX[] = "MavAllL&Dv1-";

using FormKey = std::pair<int, int>; // (part, form)

struct DgrGroup {
    int part = 0;
    int form = 0;
    std::optional<QString> base, zero; // file paths
    std::map<int, QString> answers;    // answer number → file path
    // The base file, else the -0 file.
    std::optional<QString> condition() const { return base ? base : zero; }
    QStringList answer_paths() const;
    bool operator==(const DgrGroup &) const = default;
};

struct FolderScan {
    std::map<FormKey, DgrGroup> groups;
    QStringList warnings;
};

// The volume's files of a flat folder, in ascending name order (letter case ignored in names).
// FileNotFoundError "DGR folder not found: <folder>".
FolderScan scan_dgr_folder(const QString &folder, int volume = 1);

// One DGR file as the SGF text of one diagram: the element array as the file holds it (never cut
// to a board), setup stones, marks and labels in the root, numbered stones as moves, labels
// normalised. The reader's refusals are ValueErrors: "DGR file is too short", "Invalid DGR
// format", "Invalid DGR element size", "Invalid DGR dimensions", "Could not read DGR element array".
QString dgr_to_single_sgf(const QString &path);

// "MavAllL&Dv1-P<part>-F<form>-D<number>-<file stem>", numbers padded to two digits; number 0 is
// the condition, N answer N.
QString diagram_name(int part, int form, int number, const QString &path);
// " @DIAGRAM<token index>:MavAllL&Dv1-P<pp>-F<ff>-INDEX@".
QString index_token(int token_index, int part, int form);

struct HeadingRef {
    int page = 0;
    int line_index = 0; // 1-based line of the page text
    QString text;       // without "###" and surrounding blanks
    bool has_diagram_token = false;
    bool operator==(const HeadingRef &) const = default;
};

struct FormRef {
    int part = 0;
    int form = 0;
    int page = 0;
    QList<HeadingRef> h3;
    bool operator==(const FormRef &) const = default;
};

using PageText = std::pair<int, QString>; // (page number, page text)

struct FormScan {
    std::map<FormKey, FormRef> forms;
    QStringList warnings;
};

// Forms from the regular start page on, over pages in ascending order: a form number that does not
// rise above the one before starts the next part; level-3 headings belong to the form above them.
FormScan scan_forms_from_pages(const QList<PageText> &pages, int regular_start_page = 16);

// The lines of a page text as the import numbers them (split at line feeds).
QStringList page_lines(const QString &text);
// Whether a line holds a diagram token "@DIAGRAM<digits>[:label]@".
bool has_diagram_token(const QString &line);
// A page text without the import's own tokens, each with the spaces and tabs before it.
QString without_generated_tokens(const QString &text);

// A printed page number of an index page: a whole number from 16 to 199, no digit beside it.
struct PrintedNumber {
    int value = 0;
    qsizetype start = 0, end = 0; // in the text
};
QList<PrintedNumber> printed_page_numbers(const QString &text);

struct IndexScan {
    int page_links = 0;     // "pg<digits>" as whole words, any case
    int diagram_tokens = 0; //
    QList<int> pages_present;
    QList<int> printed_numbers; // in text order
    bool operator==(const IndexScan &) const = default;
};
IndexScan scan_index_pages(const QList<PageText> &pages, int index_start_page = 6, int index_end_page = 13);

} // namespace eklo::book::editor::mav_life_death
