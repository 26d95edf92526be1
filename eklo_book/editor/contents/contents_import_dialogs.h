#pragma once
// The two modal windows of the contents import: the paste dialog of "Generate from Text" and the
// preview of the candidates found, answered with "Apply All" or "Cancel".
#include "eklo_book/editor/core/contents_import.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/tree_table.h"

#include <optional>

class QPlainTextEdit;
class QPushButton;

namespace eklo::book::editor {

// "Generate Contents from Text": "Parse" gives the pasted text ("Please paste TOC text first."
// when it is blank), "Cancel" nothing.
class PasteContentsDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    explicit PasteContentsDialog(QWidget *master);
    void parse();
    const std::optional<QString> &result() const { return result_; }

    QPlainTextEdit *text = nullptr;
    QPushButton *parse_button = nullptr, *cancel_button = nullptr;

private:
    std::optional<QString> result_;
};

// The candidates in their order under "Page", "Level" and "Title"; result() is true after
// "Apply All".
class ContentsPreviewDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    ContentsPreviewDialog(QWidget *master, const QString &title, const QList<contents_import::Candidate> &candidates);
    bool result() const { return applied_; }

    toolkit::TreeTable *list = nullptr;
    QPushButton *apply_button = nullptr, *cancel_button = nullptr;

private:
    bool applied_ = false;
};

} // namespace eklo::book::editor
