#pragma once
// What the inline diagram page decides without a window: how a page text is cut into sections
// around its diagram tokens, the heading style of each diagram's line, and the placement of each
// diagram read from a settings store (per diagram, page, material template, style rule, book).
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace eklo::book::inline_page {

// "@DIAGRAM" n ":" caption "@": n is the diagram's 1-based place in the page's list; the caption
// holds no "@" and may be empty or span lines.
inline const QString INLINE_TOKEN = QStringLiteral("@DIAGRAM(\\d+):([^@]*)@");
inline const QString PLACEMENT_BLOCK = QStringLiteral("Block");
inline const QStringList PLACEMENTS = {
    QStringLiteral("Block"),    QStringLiteral("Left"),     QStringLiteral("Right"),   QStringLiteral("Row of 2"),
    QStringLiteral("Row of 3"), QStringLiteral("Row of 4"), QStringLiteral("Row of 5")};
// The number of cards of a row placement; nothing for the others.
std::optional<int> row_size(const QString &placement);
// "Left" and "Right": text flows beside the card.
bool is_wrapping(const QString &placement);

// index: the diagram's 0-based place in the page's list, nothing for a text-only section.
struct TextSection {
    std::optional<int> index;
    QString caption;
    QString text;
    bool operator==(const TextSection &) const = default;
};

// count: the number of the page's diagrams.
QList<TextSection> sections(const QString &text, int count);
// "D0" … "D3" for diagrams whose token line takes one of those styles; others are absent.
QMap<int, QString> diagram_styles(const QString &text, int count);

// A settings store of JSON values ("text_inline_placements" …). save() writes it where it can.
class InlineSettingsStore {
public:
    virtual ~InlineSettingsStore() = default;
    virtual QJsonValue get(const QString &key, const QJsonValue &fallback = QJsonValue()) const = 0;
    virtual void set(const QString &key, const QJsonValue &value) = 0;
    virtual void save() {}
};

// What placements are read from: the owner's store, and in the reader the book's presentation.
class InlinePlacementSource {
public:
    virtual ~InlinePlacementSource() = default;
    virtual InlineSettingsStore *settings_manager() { return nullptr; }
    // True for owners that read placements from the book's presentation (the reader).
    virtual bool has_book_presentation() const { return false; }
    virtual const InlineSettingsStore *book_presentation() const { return nullptr; }
    // "stacked" or "book".
    virtual QString diagram_layout() const { return QStringLiteral("book"); }
    virtual std::optional<int> book_id() const { return std::nullopt; }
    virtual std::optional<int> current_page() const { return std::nullopt; }
};

// One diagram of the page as placements name it.
struct PlacedDiagram {
    int index = 0;
    int dia_id = 0;
    int n_var = 0;
    std::optional<QString> style; // from diagram_styles
};

// "book:page:index:dia_id:n_var" and "book:page:index".
QString placement_key(const InlinePlacementSource &source, const PlacedDiagram &diagram);
QString placement_short_key(const InlinePlacementSource &source, int index);
// One of PLACEMENTS. Values of a wrong JSON type count as absent.
QString placement(InlinePlacementSource &source, const PlacedDiagram &diagram);
// Writes the diagram's long key into the owner's store (never the presentation); nothing without one.
void save_placement(InlinePlacementSource &source, const PlacedDiagram &diagram, const QString &value);

} // namespace eklo::book::inline_page
