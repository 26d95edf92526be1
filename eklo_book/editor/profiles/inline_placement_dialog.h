#pragma once
// "Diagram placement": the book's style rules and one placement for the current page, a page
// range or the whole book, for every language at once.
#include "eklo_core/toolkit/top_window.h"

#include <QList>

#include <functional>

class QComboBox;
class QLineEdit;

namespace eklo::book {
class BookEditorSettings;
}

namespace eklo::book::editor::inline_placements {

// What the dialog needs of the book text window.
struct PlacementOwner {
    BookEditorSettings *settings_manager = nullptr;
    qint64 book_id = 0;
    int current_page = 1;
    std::function<void()> rebuild_inline_pages;
};

class PlacementDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    PlacementDialog(QWidget *parent, PlacementOwner owner);

    void apply_style_rules();
    void apply();
    void preset_d1_block_d2_left();

    QList<QComboBox *> style_choices; // D0..D3
    QComboBox *scope_choice = nullptr, *placement_choice = nullptr;
    QLineEdit *from_field = nullptr, *to_field = nullptr;

private:
    void applied();
    PlacementOwner owner_;
};

// The modal dialog over the owner window.
PlacementDialog *placement_dialog(QWidget *parent, PlacementOwner owner);

} // namespace eklo::book::editor::inline_placements
