#pragma once
// The dialogs of the named-DGR tools: "Prepare DGR SGF Files" (SGF files or trees with a merge
// links file, nothing written to the book) and "Import DGR Diagrams into Book" (the slots' rows
// replaced in one transaction). Each runs its tool through a callback and stays open on failure.
#include "eklo_book/editor/slots/dgr_book_import.h"

#include <QDialog>

#include <functional>

class QButtonGroup;
class QLineEdit;
class QSpinBox;

namespace eklo::book {

class BookEditorSettings;

// The folder entries' saved keys, stored only while they name existing folders.
void save_dgr_folders(BookEditorSettings &settings, const QString &folder_key, const QString &folder,
                      const QString &output_key, const QString &output, const QString &log_tag);

class DgrPrepareDialog : public QDialog {
    Q_OBJECT
public:
    using Run = std::function<DgrPrepareResult(const DgrPrepareRequest &)>;
    DgrPrepareDialog(QWidget *parent, BookEditorSettings &settings, Run run, const QString &start_folder);
    QLineEdit *folder_entry = nullptr, *output_entry = nullptr;
    QSpinBox *lesson_field = nullptr;
    QButtonGroup *mode_group = nullptr;
    void prepare(); // the "Prepare" button
    QString mode() const;

private:
    void browse_folder();
    void browse_output();
    void save_locations();
    BookEditorSettings &settings_;
    Run run_;
    QString start_folder_;
};

class DgrImportDialog : public QDialog {
    Q_OBJECT
public:
    using Run = std::function<DgrImportResult(const DgrImportRequest &)>;
    DgrImportDialog(QWidget *parent, BookEditorSettings &settings, Run run, const QString &start_folder,
                    int current_page);
    QLineEdit *folder_entry = nullptr, *file_entry = nullptr, *output_entry = nullptr;
    QSpinBox *page_field = nullptr, *chapter_field = nullptr;
    QButtonGroup *scope_group = nullptr;
    void convert_and_replace(); // the "Convert and Replace" button
    QString scope() const;
    // What a chosen folder or file does to the other fields.
    void folder_chosen(const QString &folder);
    void file_chosen(const QString &file);

private:
    void save_locations();
    // Stores the folder and output entries, each only while it names an existing folder.
    void _save_dgr_import_folders(const QString &folder, const QString &output_folder);
    BookEditorSettings &settings_;
    Run run_;
    QString start_folder_;
};

} // namespace eklo::book
