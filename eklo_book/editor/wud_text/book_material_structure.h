#pragma once
// The material structure of a book: six reusable layout templates (how the text of a block of pages
// of that kind is read and styled) and the reviewed assignment of pages to layouts, stored as one
// validated profile in the editor settings under "book_material_structure_<book>". Layout
// suggestions are judged from each page's text and diagram frames; the snapshot gathers both.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/database_config.h"
#include "eklo_book/generator/material_options.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace eklo::book {
class BookEditorSettings;
}

namespace eklo::book::editor::book_material_structure {

using generator::LAYOUT_KEYS;
const QStringList &LAYOUTS();
// Layout key -> "Description", "Tasks + Answers", ...
const QMap<QString, QString> &LAYOUT_NAMES();
// Layout key -> (base part, variant part).
const QMap<QString, std::pair<QString, QString>> &PART_NAMES();
// "Regular Text" and the five structured modes -> their display names.
const QMap<QString, QString> &TEXT_MODE_NAMES();
const QMap<QString, QString> &MODE_OPTION_PREFIX();
const QMap<QString, QString> &MODE_LAYOUT();
// Layout key -> the options offered for its base and its variant part, with their labels.
generator::LayoutParts PART_OPTIONS(const QString &layout);

struct OptionFlag {
    QString name;
    QString variable; // the generator window's variable; empty when none
    QString label;
    QString plain_setting; // "{book}" stands for the book id; empty when none
    bool fallback = false;
};
const QList<OptionFlag> &IMPORT_FLAGS();
const QList<OptionFlag> &STRUCTURE_FLAGS();

// The editor window as these operations see it.
struct MaterialViewer {
    qint64 book_id = 0;
    BookEditorSettings *settings_manager = nullptr;
    // The plain text of a page of the open PDF (1-based); none when no PDF is open or it lacks the page.
    std::function<std::optional<QString>(int page)> pdf_page_text;
    // The folder of the whole-book text sources; the per-user one when empty.
    QString text_sources_root;
};

QJsonObject defaults();
// The profile itself, or ValueError with the first failure.
QJsonObject validate(const QJsonObject &profile);
// The stored profile completed (missing templates, position, import and structure options) and
// validated; the defaults with the plain generator settings when none is stored.
QJsonObject load_profile(const MaterialViewer &viewer);
// Validates and stores; OSError when the settings file cannot be written.
void save_profile(const MaterialViewer &viewer, const QJsonObject &profile);

// (book id, title) of the other books of the bookshelf, by id.
QList<std::pair<qint64, QString>> copy_source_books(const MaterialViewer &viewer);
QJsonObject copy_templates_from_book(const MaterialViewer &viewer, qint64 source_book_id);

// ValueError "Select a layout." for a key that is not a layout.
void assign_pages(QJsonObject &profile, const QList<int> &pages, const QString &layout,
                  const QString &source = QStringLiteral("manual"));
QJsonObject update_page_assignments(const MaterialViewer &viewer, const QList<int> &pages, const QString &layout,
                                    const QString &source = QStringLiteral("manual"));
std::pair<QJsonObject, int> unassign_pages(const MaterialViewer &viewer, const QList<int> &pages);
// Merges into the current profile only what the editor changed between `before` and `after`.
QJsonObject save_template_edits(const MaterialViewer &viewer, const QJsonObject &before, const QJsonObject &after);

struct Frame {
    int position = 0;
    std::optional<double> x0, y0, x1, y1;
    bool operator==(const Frame &) const = default;
};

struct Suggestion {
    std::optional<QString> layout;
    double confidence = 0;
    QString reason;
    QString phase; // start, continuation or unknown
    bool operator==(const Suggestion &) const = default;
};

Suggestion suggest_page(const QString &text, const QList<Frame> &frames, const std::optional<QString> &previous);

struct SnapshotRow {
    int page = 0;
    bool imported = false;
    QString text;
    QList<Frame> frames;
    QString toc;
    Suggestion proposal;
};

// One row per page first..last from the books database, the working text and the open PDF.
QList<SnapshotRow> load_snapshot(const MaterialViewer &viewer, const ConnectionPtr &connection,
                                 const std::optional<DatabaseConfig> &config, int first, int last);

// A copy of the template of the override layout (one of the six) or of the page's layout; none
// when the page has no layout.
std::optional<QJsonObject> template_for_page(const MaterialViewer &viewer, int page,
                                             const QString &override_layout = QString());

QString review_styles_key(const MaterialViewer &viewer);
bool review_styles_enabled(const MaterialViewer &viewer);

} // namespace eklo::book::editor::book_material_structure
