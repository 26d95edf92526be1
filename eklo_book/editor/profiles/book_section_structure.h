#pragma once
// The logical section of every frame of a book: the numbers of its enclosing H1, H2 and H3
// sections, read from the headings of the prepared page texts and the positions of the diagram
// links between them, with the contents standing in for headings a page text lacks. Rules that
// import by section choose their frames with it; its signature lets an import refuse to run when
// sections or texts changed since the analysis. Nothing here writes.
#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_book/editor/profiles/diagram_placements.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace eklo::book::editor::diagram_placement_store {
class PlacementRepository;
}

namespace eklo::book::editor::book_section_structure {

using diagram_placements::PageTextRow;

// Section level (1 to 3) -> section number, only the levels in force.
using SectionPath = QMap<int, int>;

struct HeadingNode {
    int level = 1;
    int number = 0;
    SectionPath path; // the path after this heading
    QString title;
    int page = 0;
    int line = -1;  // index in the page text from 0; -1 for a heading taken from the contents
    QString source; // "text" or "toc"
    bool operator==(const HeadingNode &) const = default;
};

struct ContentsEntry {
    int page = 0;
    int level = 0;
    QString title;
};

struct SectionContext {
    QList<HeadingNode> nodes;         // in reading order
    QMap<qint64, SectionPath> owners; // frame link id -> the owning section path
    QStringList issues;
    QList<PageTextRow> texts; // the page text rows used, one per page

    // keys: "nodes", "owners", "issues", "texts"; section levels and link ids as text keys.
    QJsonObject to_json() const;
};

// What a rule chooses frames by: scope "pages", "H1", "H2" or "H3"; `first` and `last` whole
// numbers (as JSON numbers or texts; 1 when absent); H1 and H2 filters (empty or "*": any).
struct SectionSelection {
    QString scope = QStringLiteral("pages");
    QJsonValue first = 1;
    QJsonValue last = 1;
    QString h1;
    QString h2;
    // Reads "scope", "first", "last", "H1" and "H2".
    static SectionSelection from_json(const QJsonObject &rule);
};

// The whole number of a JSON number or a text of digits (with an optional sign); nothing otherwise.
std::optional<int> whole_number(const QJsonValue &value);

// The printed number at the start of a heading title, after an optional chapter or section word
// and "№": "Глава 3. Ко" -> 3, "12 Тесудзи" -> 12, "Section IV" -> nothing.
std::optional<int> printed_number(const QString &title);

SectionContext section_context(const QList<PageTextRow> &texts, const QList<BookTarget> &targets,
                               const QList<ContentsEntry> &contents = {},
                               const QString &language = QStringLiteral("ru"));

// ValueError "Enter a valid section/page range." or "Choose pages, H1, H2 or H3.".
QList<BookTarget> select_targets(const SectionSelection &rule, const QList<BookTarget> &targets,
                                 const SectionContext &context);

// The context of the book's saved texts (pages 1 to the highest frame page, every language) and
// its Russian contents titles; no page text is read without targets.
SectionContext load_context(diagram_placement_store::PlacementRepository &repository, const QList<BookTarget> &targets);

// SHA-256 (lower-case hex) of the context as JSON: sorted keys (numeric keys by value), ", " and
// ": " separators, non-ASCII characters as they are.
QString context_signature(const SectionContext &context);

} // namespace eklo::book::editor::book_section_structure
