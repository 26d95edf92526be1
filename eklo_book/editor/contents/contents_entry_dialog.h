#pragma once
// The modal entry dialog of the contents window ("Add TOC Item" / "Edit TOC Item"): title, page and
// level, checked on OK.
#include "eklo_book/editor/core/contents_store.h"
#include "eklo_core/toolkit/top_window.h"

#include <optional>

class QLineEdit;
class QSpinBox;
class QPushButton;

namespace eklo::book::editor {

class ContentsEntryDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    ContentsEntryDialog(QWidget *master, const QString &title, const contents_store::EntryFields &initial);

    // OK: "Title is required." for an empty title, "Page must be a number." for a page that is not
    // empty and not a whole number (the dialog stays open); an empty page is none, the level is
    // held to 1 to 5.
    void confirm();
    const std::optional<contents_store::EntryFields> &result() const { return result_; }

    QLineEdit *title_entry = nullptr;
    QLineEdit *page_entry = nullptr;
    QSpinBox *level_spin = nullptr;
    QPushButton *ok_button = nullptr;
    QPushButton *cancel_button = nullptr;

private:
    std::optional<contents_store::EntryFields> result_;
};

} // namespace eklo::book::editor
