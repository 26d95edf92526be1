#pragma once
// "Sources" of the corner problem database: the books and collections problems come from, each with
// a code, a name, an author, two covers, a PDF and a folder of SGF files; listed, filtered, added,
// edited, deleted and opened with the desktop's default application. It works on its caller's
// open database and never closes it.
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_problems/corner_db/corner_sources.h"

#include <QMap>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace eklo::problems::corner {

class SourceEditDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    // `code`: the source edited, nothing to add one.
    SourceEditDialog(QWidget *owner, CornerProblemDB &db, const std::optional<QString> &code,
                     std::function<void()> saved);
    void save();

    QLineEdit *cod = nullptr;           // only when adding
    QMap<QString, QLineEdit *> entries; // "Source", "Author", "Cover", "Cover2", "PDF", "SGF"
    QMap<QString, QPushButton *> pick_buttons;
    QLabel *status = nullptr;
    QPushButton *save_button = nullptr, *cancel_button = nullptr;

private:
    void pick(const QString &field);
    CornerProblemDB &db_;
    std::optional<QString> code_;
    std::function<void()> saved_;
};

class OpenPathDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    OpenPathDialog(QWidget *owner, const QList<QPair<QString, QString>> &paths);
    QList<QPushButton *> path_buttons;
    QPushButton *cancel_button = nullptr;
};

class SourcesWindow : public toolkit::TopWindow {
    Q_OBJECT
public:
    SourcesWindow(QWidget *master, CornerProblemDB &db);

    void refresh();
    SourceEditDialog *add_source();
    SourceEditDialog *edit_source();
    void delete_source();
    // Opens the selected source's one path, or offers a choice of several (the dialog is returned).
    OpenPathDialog *open_selected();
    // One path: "Не найдено: " for a missing one, the opener's failure as its text.
    void open_path(const QString &path);

    QLineEdit *search = nullptr;
    QComboBox *author = nullptr;
    QPushButton *clear_button = nullptr;
    toolkit::TreeTable *table = nullptr;

private:
    std::optional<SourceRecord> selected() const;
    CornerProblemDB &db_;
    QList<SourceRecord> rows_;
    bool filling_ = false;
};

// Hands the sources window to the problem editor's "Save Problem" dialog (its "..." button).
void install_problem_editor_sources_window();

} // namespace eklo::problems::corner
