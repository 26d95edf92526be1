#pragma once
// The move-number review over the edit dialog's active editor: the book's automatic OCR rules
// first, then every doubtful place highlighted and walked one by one with its proposal, colour
// and reason; changes go into the editor only, each as one undo step.
#include "eklo_book/text/move_review_rules.h"
#include "eklo_core/toolkit/top_window.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCharFormat>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace eklo::book {

class BookTextEditDialog;

class MoveReviewWindow : public toolkit::TopWindow {
    Q_OBJECT
public:
    MoveReviewWindow(BookTextEditDialog *dialog, QPlainTextEdit *editor, int page,
                     std::optional<move_review::Colour> first_colour);
    ~MoveReviewWindow() override;

    QPlainTextEdit *editor() const { return editor_; }
    QString language() const;
    // The editor's text without its trailing line breaks.
    QString text() const;

    int cursor = 0;
    std::optional<move_review::Candidate> current;
    std::optional<int> forced;
    QList<move_review::HistoryItem> history;
    std::optional<move_review::Colour> page_first_colour;
    // (start, end, is_move) of the places highlighted last.
    QList<std::tuple<int, int, bool>> highlighted;
    int highlight_passes = 0;

    QLabel *result = nullptr;
    QLineEdit *proposal = nullptr;
    QPushButton *suggestion = nullptr;
    QCheckBox *open_term_card = nullptr;
    QPushButton *black = nullptr, *white = nullptr, *apply_button = nullptr, *delete_button = nullptr, *terms = nullptr,
                *previous = nullptr, *skip = nullptr;

    // Shows a thesaurus card, modal (the card view by default).
    std::function<void(const QString &word)> show_card;

    move_review::Lookups lookups() const;
    void highlight_candidates();
    void find_next();
    void apply(std::optional<QString> value);
    void show_previous();
    void set_colour(move_review::Colour colour);
    void take_suggestion();
    void add_current_word_to_terms();
    void add_rule_from_current();
    void open_ocr_review();
    void open_thesaurus();
    toolkit::TopWindow *open_proposal_keyboard();
    void refresh_highlights_after_edit();
    void close_review_and_unbind();
    // Empties the ignore-span cache (after a rule was added).
    void clear_ignore_cache();

private:
    QList<std::pair<int, int>> ignored_spans_for(const QString &text) const;
    void paint(const QString &text);
    void set_step_buttons(bool on);

    QPointer<BookTextEditDialog> dialog_;
    QPointer<QPlainTextEdit> editor_;
    int page_;
    QMetaObject::Connection modification_;
    std::function<void()> close_geometry_;
    std::optional<toolkit::TimerId> pending_;
    mutable QString cache_key_;
    mutable QList<std::pair<int, int>> cache_spans_;
};

// The look of the review's highlights: "ocr_review_artifact", "ocr_review_move" (background and
// text colours) and "ocr_review_current" (underlined), laid over the editor as extra selections.
QTextCharFormat review_tag_format(const QString &tag);

// Opens the review on the dialog's active editor; nothing (after the box "Словарь OCR") when the
// automatic rules fail.
MoveReviewWindow *review_move_numbers(BookTextEditDialog *dialog);

} // namespace eklo::book
