#pragma once
// The book text tools' reads of one page: its text in a language and the diagrams linked to it in
// link order, over one connection manager kept for the whole process.
#include "eklo_book/db/connection_manager.h"

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace eklo::book {

// One diagram link of a page.
struct PageDiagram {
    qint64 dia_id = 0; // 0: the link carries no diagram
    int n_var = 0;
    std::optional<QString> name;

    // "Dia 12 | var 2 – Answer 1"; "New diagram" for id 0.
    QString display_label() const;
    friend bool operator==(const PageDiagram &, const PageDiagram &) = default;
};

// Built on first use over the active profile (the selector's saved configuration when the
// profiles cannot be read) and kept for the process.
ConnectionManager &get_db_manager();
// Tests that switch the active profile start over with the next profile.
void _reset_db_manager();

QString get_placeholder();
QString get_translation_content_column();
QString get_diagram_variant_column();
QString get_diagram_name_column();

// (page text in that language, the page's diagrams in link order); ("", {}) for a missing page.
// Errors of the database reach the caller.
QPair<QString, QList<PageDiagram>> fetch_page_text_and_diagrams(qint64 book_id, int page_number,
                                                                const QString &language = QStringLiteral("en"));

} // namespace eklo::book
