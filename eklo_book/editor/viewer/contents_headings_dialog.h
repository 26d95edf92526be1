#pragma once
// "Insert Contents Headings": the modal choice of the contents language and of the page texts'
// language, each with the counts of the records the book already has.
#include "eklo_book/editor/core/contents_headings.h"
#include "eklo_core/toolkit/top_window.h"

#include <optional>
#include <utility>

class QComboBox;
class QPushButton;

namespace eklo::book {

class ContentsHeadingsDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    ContentsHeadingsDialog(QWidget *master, const editor::contents_headings::LanguageCounts &contents,
                           const QString &contents_default, const editor::contents_headings::LanguageCounts &texts,
                           const QString &text_default);

    // "Apply": both entries trimmed and lower-cased; an empty one is refused with a warning.
    void apply();
    // (contents language, text language) once applied.
    const std::optional<std::pair<QString, QString>> &result() const { return result_; }

    QComboBox *contents_combo = nullptr;
    QComboBox *text_combo = nullptr;
    QPushButton *apply_button = nullptr;
    QPushButton *cancel_button = nullptr;

private:
    std::optional<std::pair<QString, QString>> result_;
};

} // namespace eklo::book
