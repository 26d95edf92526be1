#pragma once
// A book's problems, derived from its page-diagram links: a diagram is a problem when it has a
// view-0 link (the printed question), at least one link with a later view (the printed answers)
// and an SGF with at least one move.
#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace eklo::reader {

class BookSource;

struct ProblemAnswer {
    int page = 0;
    int n_var = 0;
    std::optional<QRectF> rect; // PDF points; none when a corner is missing
    bool operator==(const ProblemAnswer &) const = default;
};

struct Problem {
    int diagram_id = 0;
    int number = 0;   // 1-based, in book order
    int page = 0;     // page of the first view-0 link
    int position = 0; // that link's place on the page; 0 when missing
    // Among the problems of its page without a position, this one's place (1, 2, ...); 0 with a
    // position. It keeps their progress keys apart.
    int unplaced_rank = 0;
    std::optional<QRectF> rect;
    QList<ProblemAnswer> answers;

    // The distinct answer pages, ascending.
    QList<int> answer_pages() const;
    // "p. 12 #3"
    QString label() const;
    bool operator==(const Problem &) const = default;
};

struct BookProblems {
    int book_id = 0;
    QList<Problem> problems;
    QMap<int, int> by_diagram; // diagram id -> index in problems

    explicit operator bool() const { return !problems.isEmpty(); }
    int size() const { return static_cast<int>(problems.size()); }
    // None for an unknown diagram or an id that is not a whole number.
    const Problem *problem(const QVariant &diagram_id) const;
    bool is_problem_link(const QVariant &diagram_id, const QVariant &n_var) const;
    bool is_answer_link(const QVariant &diagram_id, const QVariant &n_var) const;
    // -1 when the problem is not of this book.
    int index_of(const Problem &problem) const;

    // Links as the book source gives them ("page", "position", "diagram_id", "n_var", "x0".."y1",
    // "sgf"), in page, position and link order.
    static BookProblems build(int book_id, const QList<QVariantMap> &links);
};

// The SGF text holds a move on the board ("B[dd]" after ";" or "]").
bool sgf_has_move(const QString &sgf);

// The catalogue of a book, built on first use and kept for the process. Copies of one bookshelf's
// source share it. A source that cannot list its links (the server) gives an empty catalogue.
std::shared_ptr<const BookProblems> book_problems(BookSource *source, std::optional<int> book_id);
// Forgets every cached catalogue (tests).
void clear_book_problems_cache();

} // namespace eklo::reader
