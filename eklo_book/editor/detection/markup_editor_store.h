#pragma once
// What the book markup editor reads and writes of one page: its boxes as records in reading order
// (loaded from the page's links of the current schema, or of the legacy "Book_Pages_Dias"), the
// save of the page's boxes, and the swap of two neighbouring boxes written at once. Every write is
// one transaction; a failed one leaves the database and the caller's records as they were.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/database_config.h"

#include <QList>

#include <optional>

namespace eklo::book {

struct MarkupBox {
    std::optional<qint64> page_dia_id; // the stored link row; nothing for a box drawn since
    std::optional<qint64> dia_id;
    int n_position = 1;
    int n_var = 1; // new boxes are answers of variation 1 until told otherwise
    double x = 0, y = 0, w = 0, h = 0;
    bool operator==(const MarkupBox &) const = default;
};

struct MarkupPage {
    Connection &connection;
    const std::optional<DatabaseConfig> &config;
    qint64 book_id = 0;
    int page_number = 1;
};

// The current schema when book_pages and page_diagram_links both exist.
bool markup_has_new_schema(Connection &connection, const std::optional<DatabaseConfig> &config);

// Rows by position (null as 1), variant (null as 1) and link id; positions renumbered 1..n.
QList<MarkupBox> load_page_markup(const MarkupPage &page);

// The page's stored links made the records: a loaded box updates its own row in place (its id,
// and so what refers to it, kept), rows of the page no record holds are deleted, new boxes are
// inserted; boxes without a diagram get a placeholder (current schema). Positions and variants are
// normalised into the records, which receive their row and diagram ids only once committed.
// ValueError "Нет диаграмм для сохранения." for an empty list (nothing is written).
void save_page_markup(const MarkupPage &page, QList<MarkupBox> &records);

// Exchanges the diagram, position, variant and rectangle of records `first` and `first + 1` (each
// keeps its row id) and numbers the records 1..n again; IndexError without a neighbour.
void exchange_markup_neighbours(QList<MarkupBox> &records, int first);

// Exchanges the diagram, position, variant and rectangle of records `first` and `first + 1` (each
// keeps its row id) and writes the rows that are stored, in one transaction. On a failure the
// exchange stays in the records, without a diagram id the attempt created, and the error is raised.
// Returns the number of rows written.
int swap_markup_records(const MarkupPage &page, QList<MarkupBox> &records, int first);
// The write half of the above: records `first` and `first + 1`, already exchanged, written where
// they are stored.
int persist_markup_swap(const MarkupPage &page, QList<MarkupBox> &records, int first);

// What an answer link's diagram holds: its SGF (the placeholder's when empty), board part ("corner"
// when empty) and board area (8 when empty or 0).
struct AnswerDiagram {
    QString sgf;
    QString board_part;
    int width = 8, height = 8;
};
// Current schema only (ValueError otherwise); ValueError "Diagram #{id} was not found".
AnswerDiagram read_answer_diagram(const MarkupPage &page, qint64 dia_id);

struct AnswerBoard {
    QString board_part;
    int width = 0, height = 0;
};
// The link's variant and, when `board` is given, the diagram's board part and size, in one
// transaction. ValueError when the link row or the diagram row is gone (nothing written).
void save_answer_link(const MarkupPage &page, qint64 link_id, int n_var, qint64 dia_id,
                      const std::optional<AnswerBoard> &board);

// The placeholder's board size of a box side: rounded to the nearest, halves to even, at least 1.
int placeholder_side(double points);

} // namespace eklo::book
