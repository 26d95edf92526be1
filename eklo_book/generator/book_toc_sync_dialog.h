#pragma once
// "Update Contents Text from Current TOC…": the contents pages' texts regenerated from the table of
// contents, shown old beside new, and written only on "Apply to all previewed contents pages",
// after a backup file and a fresh read under the write locks.
#include "eklo_book/editor/wud_text/book_toc_sync.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;

namespace eklo::book::translator {
class BookTocSyncRepository;
class TranslationText;
} // namespace eklo::book::translator

namespace eklo::book::generator {

class WUDBookGeneratorWindow;

class ContentsUpdateDialog : public QDialog {
    Q_OBJECT
public:
    // `backup_folder` receives the backup written before the write.
    ContentsUpdateDialog(QWidget *generator, std::shared_ptr<translator::BookTocSyncRepository> repo,
                         const QString &language, wud_text::ContentsSnapshot snapshot,
                         QList<wud_text::ContentsChange> changes, QString backup_folder);
    ~ContentsUpdateDialog() override;

    // Shows the change of that page number before and after.
    void show_page(int page);

    QComboBox *page_var = nullptr;
    translator::TranslationText *before_text = nullptr;
    translator::TranslationText *after_text = nullptr;
    QLabel *summary_var = nullptr;
    QLabel *status_var = nullptr;
    QPushButton *apply_button = nullptr;
    QString last_backup; // the backup of the last attempt, empty before one

private:
    // "Apply to all previewed contents pages": backup, then the write; a failure keeps the window.
    void _apply();

    std::shared_ptr<translator::BookTocSyncRepository> repo_;
    QString language_;
    wud_text::ContentsSnapshot snapshot_;
    QList<wud_text::ContentsChange> changes_;
    QString backup_folder_;
};

// The per-user folder of the backups ("tmp" in the book tools' data folder).
QString contents_backup_folder();

// Opens the review of the generator's contents pages for its book and contents language; shows
// "The contents text already matches the TOC." instead when nothing would change, and a failure
// under "Update contents text". The review window when one opened.
ContentsUpdateDialog *open_contents_update(WUDBookGeneratorWindow &generator);

} // namespace eklo::book::generator
