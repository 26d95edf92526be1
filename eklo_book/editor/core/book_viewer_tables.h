#pragma once
// Values and helpers of the book viewer module that the window's tools and other subsystems share:
// the build number, the fallback bookshelf file, the placeholder SGF, the recognition option tables
// and the text helpers for answer texts.
#include "eklo_core/build_number.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace eklo::book {

// The suite's one build number.
inline constexpr const char *BOOK_EDITOR_BUILD_NUMBER = core::BUILD_NUMBER;
inline constexpr const char *PLACEHOLDER_SGF = "(;GM[1]FF[4]SZ[19])";

// The profile's SQLite file when the active profile of "db_profiles.json" in the project folder
// names an existing one, else "Eklo_Bookshelf.sqlite" in the eklo_book package folder.
QString _get_db_path_from_profile(const QString &project_dir = QString());
// Computed once, on first use.
const QString &DB_PATH();

// (label, content type); the first row selects nothing.
const QList<QPair<QString, std::optional<QString>>> &RECOGNITION_CONTENT_MODE_OPTIONS();
// nothing for an empty label, one not in the table and "Use profile setting".
std::optional<QString> recognition_content_mode(const QString &label);
const QList<QPair<QString, QString>> &RECOGNITION_STATIC_SOURCE_OPTIONS();
// "profile" for an empty label or one not in the table.
QString recognition_static_source(const QString &label);
const QStringList &OPENROUTER_RECOGNITION_MODELS();
const QStringList &CODEX_RECOGNITION_MODELS();
inline constexpr const char *CODEX_DEFAULT_RECOGNITION_MODEL = "gpt-5.6-luna";

// A count with its Russian noun in the form the number asks for: "1 диаграмма", "3 диаграммы",
// "5 диаграмм", "21 диаграмма", "12 диаграмм" (forms for one, for two to four, for many).
QString russian_count(qint64 n, const QString &one, const QString &few, const QString &many);
// "1 диаграмма", "3 диаграммы", "5 диаграмм".
QString diagram_count_text(qint64 n);

// The part of a page text after the first diagram token with that position, up to the next token.
QString _diagram_text_for_position(const QString &content, int position);

struct ReplayedMoveHint {
    QString kind; // "mark" or "move"
    QString mark; // kind "mark": triangle, circle, square, cross or any
    int move = 0; // kind "move": the earlier move's number
    bool operator==(const ReplayedMoveHint &) const = default;
};
// Moves an answer's first sentence says were replayed on a marked stone or an earlier move's point.
QMap<int, ReplayedMoveHint> _parse_replayed_move_hints(const QString &diagram_text);

// The book-database state of a problem editor window that the editor reuses for another diagram.
struct BookDiagramBinding {
    std::optional<qint64> _book_db_loaded_dia_id;
    std::optional<QString> _book_db_source_reference;
    std::optional<QString> _recognition_book_save_target;
};
// The next save of the reused window goes to diagram_id, not to its previous source.
void _bind_input_problems_to_book_diagram(BookDiagramBinding &problems_window, qint64 diagram_id);

} // namespace eklo::book
