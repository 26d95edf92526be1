#pragma once
// The windows that shape a book's diagram profile: the profile editor (book defaults and section
// overrides, a recognition test, page labels, save through the store), the page labels dialog of
// the current PDF page, and the caption chooser that gives the book text window a diagram token.
#include "eklo_book/editor/profiles/diagram_profile_store.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_core/toolkit/top_window.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace eklo::book::editor::diagram_profile_dialog {

namespace store = diagram_profile_store;

// One marked frame of a PDF page as the dialogs list it.
struct PageFrame {
    int position = 0;
    qint64 link_id = 0;
    QString title; // the frame's caption as saved or detected
};

// What the windows need of the book editor.
struct ProfileHost {
    qint64 book_id = 0;
    BookEditorSettings *settings_manager = nullptr;
    int document_pages = 0;
    int current_page = 1; // 1-based
    // The frames of a page in the order of the book targets; empty: read from the active database.
    std::function<QList<PageFrame>(int page)> page_frames;
};

// The frames of a page from the book targets of the active database.
QList<PageFrame> book_page_frames(const ProfileHost &host, int page, const std::optional<QJsonObject> &profile);

class DiagramProfileDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    // Errors while the window is built (an invalid stored profile) reach the caller.
    DiagramProfileDialog(QWidget *parent, ProfileHost host);

    const diagram_profiles::DiagramProfile &profile() const { return profile_; }
    diagram_profiles::DiagramProfile &profile() { return profile_; }
    QStringList scope_names() const;
    QString status_text() const;
    QString result_text() const;
    // The shown scope's types as listed: (type name, standard caption).
    QList<std::pair<QString, QString>> listed_types() const;

    void choose_scope(int index);
    void customize_section();
    void inherit_book_rules();
    void change_grouping(int level);
    void apply_preset();
    void select_type(int row);
    void add_type();
    void remove_type();
    void insert_placeholder(const QString &placeholder);
    void check();
    void label_current_page();
    // False when saving failed (the box was shown).
    bool save_profile();
    // The close action: false when the window stays open.
    bool close_action();

    QCheckBox *enabled_box = nullptr;
    QComboBox *grouping_choice = nullptr, *scope_choice = nullptr;
    QPushButton *customize_button = nullptr, *inherit_button = nullptr, *add_button = nullptr, *remove_button = nullptr;
    QList<QPushButton *> placeholder_buttons;
    QLineEdit *id_field = nullptr, *name_field = nullptr, *caption_field = nullptr, *aliases_field = nullptr,
              *sample_field = nullptr;
    QComboBox *role_choice = nullptr, *number_choice = nullptr, *numbering_choice = nullptr, *links_choice = nullptr,
              *relation_choice = nullptr, *style_choice = nullptr;

private:
    store::ProfileViewer viewer() const;
    bool editable() const;
    std::optional<int> override_index() const; // the shown section's override in "chapters"
    QJsonArray scope_types() const;
    void set_scope_types(const QJsonArray &types);
    QJsonObject scope_object() const;
    void rebuild_scope_choices();
    void rebuild();
    void flush();
    void fill_form(const QJsonObject &type);

    ProfileHost host_;
    diagram_profiles::DiagramProfile profile_, unchanged_;
    QList<store::Section> sections_;
    int scope_ = 0; // 0: book defaults, i: section i - 1
    QString shown_type_;
    bool loading_ = false;
    QTreeWidget *types_ = nullptr;
    QLabel *status_ = nullptr, *result_ = nullptr;
};

class PageLabelsDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    // Edits the labels of `profile` (the editor's) directly.
    PageLabelsDialog(QWidget *parent, const ProfileHost &host, diagram_profiles::DiagramProfile &profile);

    QStringList rows() const; // "<position>\t<caption>"
    void select_frame(int row);
    void assign_label();
    void clear_label();

    QComboBox *type_choice = nullptr;
    QLineEdit *number_field = nullptr;

private:
    void rebuild();
    QJsonObject scope() const;
    std::optional<QJsonObject> type_of(const QString &id) const;

    diagram_profiles::DiagramProfile &profile_;
    int page_ = 1;
    QList<PageFrame> frames_;
    QTreeWidget *list_ = nullptr;
};

class CaptionChooserDialog : public QDialog {
    Q_OBJECT
public:
    CaptionChooserDialog(QWidget *parent, const QJsonObject &scope, const QList<int> &positions, int suggested,
                         bool caption_outside);

    // The token, or nothing with the reason shown in a box.
    void insert();
    const std::optional<QString> &token() const { return token_; }

    QComboBox *type_choice = nullptr, *frame_choice = nullptr;
    QLineEdit *label_field = nullptr;

private:
    QJsonArray types_;
    QList<int> positions_;
    bool outside_ = false;
    std::optional<QString> token_;
};

// The token for the frame at the book text window's cursor, or nothing when cancelled.
std::optional<QString> choose_caption(QWidget *parent, const ProfileHost &host, int page, int suggested);

} // namespace eklo::book::editor::diagram_profile_dialog
