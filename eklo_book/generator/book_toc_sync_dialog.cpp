/*
 * Regenerates the text of a book's contents pages from its table of contents and lets the user
 * compare old and new before the pages are written. open_contents_update takes pages, language and
 * book from the generator window, has the repository read a snapshot, and opens the dialog when
 * there are changes. The dialog keeps that snapshot and those changes as they are, so the preview,
 * the backup and the write work from the same data.
 */
#include "eklo_book/generator/book_toc_sync_dialog.h"

#include "eklo_book/db/database_selector.h"
#include "eklo_book/editor/translator/book_toc_sync_repository.h"
#include "eklo_book/editor/translator/translator_text.h"
#include "eklo_book/generator/wud_book_generator_window.h"
#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book::generator {

using translator::BookTocSyncRepository;
using translator::TranslationText;

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.generator.toc_sync"));
    return logger;
}

const QString OPEN_TITLE = QStringLiteral("Update contents text");
const QString APPLY_TITLE = QStringLiteral("Contents not updated");

// Hands the new text view back through the reference. The view is created without a parent; the
// layout gives it the pane.
QWidget *text_pane(const QString &title, TranslationText *&view) {
    auto *pane = new QWidget;
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(title));
    view = new TranslationText(nullptr, true);
    column->addWidget(view, 1);
    return pane;
}

} // namespace

ContentsUpdateDialog::ContentsUpdateDialog(QWidget *generator, std::shared_ptr<BookTocSyncRepository> repo,
                                           const QString &language, wud_text::ContentsSnapshot snapshot,
                                           QList<wud_text::ContentsChange> changes, QString backup_folder)
    : QDialog(generator), repo_(std::move(repo)), language_(language), snapshot_(std::move(snapshot)),
      changes_(std::move(changes)), backup_folder_(std::move(backup_folder)) {
    setWindowTitle(QStringLiteral("TOC → Contents text — preview"));
    resize(1120, 750);
    setModal(true);
    auto *column = new QVBoxLayout(this);

    auto *bar = new QHBoxLayout;
    // Reads the members, not the parameters: repo, snapshot and changes have been moved from by
    // now, and repo would be null.
    summary_var = new QLabel(QStringLiteral("Book %1 · %2 · %3 TOC entries · %4 pages to update")
                                 .arg(repo_->book_id())
                                 .arg(language_.toUpper())
                                 .arg(snapshot_.contents.size())
                                 .arg(changes_.size()));
    bar->addWidget(summary_var);
    bar->addStretch();
    bar->addWidget(new QLabel(QStringLiteral("Preview page:")));
    page_var = new QComboBox;
    for (const wud_text::ContentsChange &change : changes_) page_var->addItem(QString::number(change.page));
    bar->addWidget(page_var);
    column->addLayout(bar);

    auto *notice = new QLabel(QStringLiteral("The current TOC is authoritative: renamed, added and removed entries "
                                             "will be reflected in the contents text.\nOnly the selected contents "
                                             "text pages and language will be written. The PDF, TOC and body "
                                             "headings are unchanged."));
    notice->setWordWrap(true);
    column->addWidget(notice);

    auto *panes = new QHBoxLayout;
    panes->addWidget(text_pane(QStringLiteral("Current contents text"), before_text), 1);
    panes->addWidget(text_pane(QStringLiteral("Generated from current TOC"), after_text), 1);
    column->addLayout(panes, 1);

    status_var = new QLabel(QStringLiteral("Review each page before applying. A JSON backup will be saved."));
    column->addWidget(status_var);
    auto *buttons = new QHBoxLayout;
    apply_button = new QPushButton(QStringLiteral("Apply to all previewed contents pages"));
    auto *close = new QPushButton(QStringLiteral("Close"));
    buttons->addWidget(apply_button);
    buttons->addStretch();
    buttons->addWidget(close);
    column->addLayout(buttons);

    // The page list was filled before this connection, so the selection of its first item did not
    // reach show_page; the call at the end fills the panes for it.
    connect(page_var, &QComboBox::currentTextChanged, this, [this](const QString &page) { show_page(page.toInt()); });
    connect(apply_button, &QPushButton::clicked, this, [this] { _apply(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    if (!changes_.isEmpty()) show_page(changes_.first().page);
}

ContentsUpdateDialog::~ContentsUpdateDialog() = default;

// The first change with that number wins, and a number without a change leaves both panes as they
// are.
void ContentsUpdateDialog::show_page(int page) {
    for (const wud_text::ContentsChange &change : changes_)
        if (change.page == page) {
            before_text->set_text(change.before);
            after_text->set_text(change.after);
            return;
        }
}

void ContentsUpdateDialog::_apply() {
    try {
        // The backup comes first, so when it fails, apply is not reached. If apply then throws,
        // last_backup already names the file of that attempt, the button stays enabled, and
        // another click writes a backup again before it retries.
        last_backup = translator::write_contents_backup(backup_folder_, repo_->book_id(), language_, repo_->identity(),
                                                        snapshot_, changes_);
        repo_->apply(language_, snapshot_, changes_);
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        log().error(QStringLiteral("[TOC_SYNC] Contents not updated: %1").arg(message));
        toolkit::dialogs().show_error(this, APPLY_TITLE, message);
        return;
    }
    // After the write, snapshot_ and changes_ still describe the pages as they were before it, so
    // the same dialog does not offer to apply them a second time.
    apply_button->setEnabled(false);
    status_var->setText(
        QStringLiteral("Updated %1 pages. Backup: %2. Reopen the text page to load the updated contents.")
            .arg(changes_.size())
            .arg(QDir::toNativeSeparators(last_backup)));
}

// Joins the path without creating the folder.
QString contents_backup_folder() {
    return QDir(core::user_data_dir(QString::fromLatin1(BOOKS_DATA_APP))).filePath(QStringLiteral("tmp"));
}

ContentsUpdateDialog *open_contents_update(WUDBookGeneratorWindow &generator) {
    try {
        const QList<int> pages = wud_text::expand_contents_pages(generator._toc_pages_argument());
        // The language box may be null. A choice of " DE " becomes "de", and a missing box or a
        // blank choice falls back to "ru".
        QString language = generator.toc_language_var ? generator.toc_language_var->currentText().trimmed().toLower()
                                                      : QString();
        if (language.isEmpty()) language = QStringLiteral("ru");
        const qint64 book = generator.field_book_id();
        // Thrown, not returned, so that it ends like the other failures here: a log entry, a
        // message box and nullptr.
        if (book <= 0) throw core::ValueError(QStringLiteral("Open a book before updating its contents text."));
        auto repo = std::make_shared<BookTocSyncRepository>(translator::TranslationViewer{book});
        wud_text::ContentsSnapshot snapshot = repo->snapshot(language, pages);
        QList<wud_text::ContentsChange> changes = wud_text::contents_updates(snapshot.contents, snapshot.pages);
        // No changes also gives nullptr, so the result alone does not tell a caller this case from
        // a failure.
        if (changes.isEmpty()) {
            toolkit::dialogs().show_info(&generator, OPEN_TITLE,
                                         QStringLiteral("The contents text already matches the TOC."));
            return nullptr;
        }
        auto *dialog = new ContentsUpdateDialog(&generator, std::move(repo), language, std::move(snapshot),
                                                std::move(changes), contents_backup_folder());
        // show returns at once, so the caller receives the pointer while the window is open.
        // Closing the window deletes the dialog, and the pointer must not be used after that.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        dialog->raise();
        return dialog;
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        log().error(QStringLiteral("[TOC_SYNC] %1").arg(message));
        toolkit::dialogs().show_error(&generator, OPEN_TITLE, message);
        return nullptr;
    }
}

} // namespace eklo::book::generator
