#pragma once
// "Повторяющаяся схема страниц": the pages of a page-cycle scheme edited as rows (tasks grids,
// answer pages by rows or by counts, the mixed task-and-answers page), with the book presets; the
// save validates the scheme and hands a copy on.
#include "eklo_core/toolkit/top_window.h"

#include <QJsonObject>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace eklo::book::generator {

class SchemeDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    // `scheme`: the scheme to copy, else the default preset. `on_save` gets the validated copy;
    // `for_book_range` labels the save as the book's scheme for the chapter's range.
    SchemeDialog(QWidget *owner, const std::optional<QJsonObject> &scheme,
                 std::function<void(const QJsonObject &)> on_save, bool for_book_range = false);

    const QJsonObject &scheme() const { return scheme_; }

    // The button actions, each guarded: a failure is shown and the dialog stays open.
    void add_page();
    void change_page();
    void remove_pages();
    void use_preset(const QString &name);
    void save();

    QTreeWidget *pages = nullptr;
    QComboBox *kind_box = nullptr;
    QLineEdit *numbers_entry = nullptr;
    QCheckBox *continue_box = nullptr;
    QPushButton *save_button = nullptr;

private:
    void fill_rows();
    template <class F>
    void guarded(F &&action);

    QJsonObject scheme_;
    std::function<void(const QJsonObject &)> on_save_;
};

} // namespace eklo::book::generator
