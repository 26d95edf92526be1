#pragma once
// The window that edits a book's recognition links on a copy of them; only "Сохранить связи"
// stores the copy.
#include "eklo_book/editor/recognition/recognition_links.h"
#include "eklo_core/toolkit/top_window.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace eklo::book {

class RecognitionLinksDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    explicit RecognitionLinksDialog(recognition_links::Viewer viewer, QWidget *owner = nullptr);

    void refresh();
    void set_source();
    void assign();
    void remove();
    void show_page();
    void save();

    // For the window's users and tests.
    QTableWidget *table() const { return table_; }
    QComboBox *kind_choice() const { return kind_; }
    QString status() const;
    QString source_label() const;
    const QJsonArray &working_links() const { return links_; }
    void select_rows(const QList<int> &rows);

private:
    QList<int> selected_rows() const;
    QString slot_text(qint64 link_id) const;

    recognition_links::Viewer viewer_;
    QList<Placement> placements_;
    QJsonArray links_;
    std::optional<qint64> source_;
    QLabel *source_label_ = nullptr;
    QComboBox *kind_ = nullptr;
    QTableWidget *table_ = nullptr;
    QLabel *status_ = nullptr;
};

} // namespace eklo::book
