/*
 * Builds the import form and its text pane, then turns the fields into one ImportRequest that both
 * the dry run and the real import receive. Opening the window schedules a first preview, which
 * asks for a folder if the form has none. The preview and the import both go through request(), so
 * a bad number surfaces as an exception inside their try blocks and ends up in a dialog and in the
 * pane. The import additionally asks first, and afterwards rebuilds the report from the request it
 * has just used.
 */
#include "eklo_book/editor/slots/mav_life_death_import_window.h"

#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book::editor::mav_life_death {

namespace {

const QString IMPORT_TITLE = QStringLiteral("Mav L&D Diagram Import");

// An empty label adds no QLabel, which puts the last index page right beside the first one as a
// range. With chars at 0 the width is left free, so the folder field can grow with the window;
// otherwise it is that many "0" characters wide plus 12 pixels.
QLineEdit *field(QHBoxLayout *row, QWidget *owner, const QString &label, const QString &value, int chars) {
    if (!label.isEmpty()) row->addWidget(new QLabel(label, owner));
    auto *edit = new QLineEdit(value, owner);
    if (chars > 0) edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QString(chars, u'0')) + 12);
    row->addWidget(edit);
    return edit;
}

// Surrounding spaces are accepted, so " 16 " gives 16. An empty field, "16a" or a number beyond
// the int range throws, and the message names the field by its label and quotes the text as typed.
int whole_number(const QLineEdit *edit, const QString &label) {
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    if (!ok) throw core::ValueError(QStringLiteral("%1 must be a whole number: '%2'").arg(label, edit->text()));
    return value;
}

} // namespace

MavLifeDeathDiagramImportPreviewDialog::MavLifeDeathDiagramImportPreviewDialog(QWidget *parent,
                                                                               std::optional<qint64> book_id)
    : toolkit::TopWindow(parent) {
    setWindowTitle(QStringLiteral("Mav L&D Diagram Import Preview"));
    resize(980, 700);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *first = new QHBoxLayout;
    book_field = field(first, central, QStringLiteral("Book ID:"), QString::number(book_id.value_or(DEFAULT_BOOK_ID)),
                       8);
    language_field = field(first, central, QStringLiteral("Language:"), QStringLiteral("ru"), 8);
    // The texts "16", "6" and "13" repeat the defaults of ImportRequest. request() overwrites the
    // struct's values with whatever the fields hold, so a default changed only in the struct would
    // not reach this window.
    start_field = field(first, central, QStringLiteral("Regular text starts page:"), QStringLiteral("16"), 8);
    index_first_field = field(first, central, QStringLiteral("Index pages:"), QStringLiteral("6"), 5);
    index_last_field = field(first, central, QString(), QStringLiteral("13"), 5);
    first->addStretch(1);
    auto *second = new QHBoxLayout;
    folder_field = field(second, central, QStringLiteral("DGR folder:"), default_dgr_folder(), 0);
    auto *browse_button = new QPushButton(QStringLiteral("Browse..."), central);
    second->addWidget(browse_button);
    auto *buttons = new QHBoxLayout;
    auto *refresh = new QPushButton(QStringLiteral("Refresh Preview"), central);
    auto *import = new QPushButton(QStringLiteral("Run Import"), central);
    auto *close = new QPushButton(QStringLiteral("Close"), central);
    buttons->addWidget(refresh);
    buttons->addWidget(import);
    buttons->addStretch(1);
    buttons->addWidget(close);
    text_ = new QPlainTextEdit(central);
    // The report is laid out as one line per fact with indented details, so long file names and
    // headings scroll sideways instead of wrapping.
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setReadOnly(true);
    QFont mono(QStringLiteral("Consolas"), 10);
    // The hint lets Qt pick another fixed-width font where Consolas is not installed.
    mono.setStyleHint(QFont::Monospace);
    text_->setFont(mono);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addLayout(first);
    layout->addLayout(second);
    layout->addLayout(buttons);
    layout->addWidget(text_, 1);
    setCentralWidget(central);
    connect(browse_button, &QPushButton::clicked, this, [this] { browse(); });
    connect(refresh, &QPushButton::clicked, this, [this] { run_preview(); });
    connect(import, &QPushButton::clicked, this, [this] { run_import(); });
    connect(close, &QPushButton::clicked, this, [this] { destroy_window(); });
    // The first preview is deferred instead of run here because open_connection is a plain member
    // that can be set only once the object exists, and request() copies it.
    after(100, [this] { first_preview(); });
}

void MavLifeDeathDiagramImportPreviewDialog::first_preview() {
    // Without a folder of the volume's files there is nothing to preview: the folder is asked for
    // first, rather than an error about an empty path.
    if (folder_field->text().trimmed().isEmpty()) {
        // A cancelled choice leaves the field as it was, so the field is tested again afterwards:
        // still empty means a hint in the pane and no preview.
        browse();
        if (folder_field->text().trimmed().isEmpty()) {
            show_text(QStringLiteral("Choose the folder of the volume's DGR files (Browse...), then Refresh Preview."));
            return;
        }
    }
    run_preview();
}

// Reads the fields in a fixed order and stops at the first one that is not a whole number.
// replace_existing has no field and keeps the struct's default here.
ImportRequest MavLifeDeathDiagramImportPreviewDialog::request() const {
    ImportRequest r;
    r.book_id = whole_number(book_field, QStringLiteral("Book ID"));
    // The language is lowercased, so "RU" and "ru" select the same page texts, and a blank field
    // falls back to "ru".
    const QString language = language_field->text().trimmed().toLower();
    r.language = language.isEmpty() ? QStringLiteral("ru") : language;
    r.regular_start_page = whole_number(start_field, QStringLiteral("Regular text start page"));
    r.index_start_page = whole_number(index_first_field, QStringLiteral("First index page"));
    r.index_end_page = whole_number(index_last_field, QStringLiteral("Last index page"));
    const QString folder = folder_field->text().trimmed();
    // A blank folder is replaced by the configured one. If that is blank too, the scan throws its
    // "folder not found" error and the callers show it.
    r.dgr_folder = folder.isEmpty() ? default_dgr_folder() : folder;
    r.open_connection = open_connection;
    return r;
}

QString MavLifeDeathDiagramImportPreviewDialog::report_text() const { return text_->toPlainText(); }

void MavLifeDeathDiagramImportPreviewDialog::show_text(const QString &text) {
    text_->setPlainText(text);
    // setPlainText only schedules a paint. The work that follows runs on this same thread, so
    // without an immediate repaint "Building preview..." or "Running import..." would not appear
    // until the work was over.
    text_->repaint();
}

// The chooser opens at the folder in the field, or at the default one when the field is blank.
// Only the field changes; the report stays as it is until the caller or the user refreshes it.
void MavLifeDeathDiagramImportPreviewDialog::browse() {
    const QString current = folder_field->text().trimmed();
    const QString chosen = toolkit::dialogs().ask_directory(this, QStringLiteral("Select Mav L&D DGR folder"),
                                                            current.isEmpty() ? default_dgr_folder() : current);
    if (!chosen.isEmpty()) folder_field->setText(QDir::toNativeSeparators(chosen));
}

// request() is called inside the try block so that a mistyped number is reported the same way as a
// missing folder or a database error. The error is also written to the pane, replacing the
// progress text.
void MavLifeDeathDiagramImportPreviewDialog::run_preview() {
    show_text(QStringLiteral("Building preview..."));
    try {
        show_text(build_preview_report(request()));
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        toolkit::dialogs().show_error(this, QStringLiteral("Mav L&D Preview"),
                                      QStringLiteral("Failed to build preview:\n") + error);
        show_text(QStringLiteral("ERROR: ") + error);
    }
}

// Declining the question returns before the pane or the database is touched.
void MavLifeDeathDiagramImportPreviewDialog::run_import() {
    if (!toolkit::dialogs().ask_yes_no(
            this, IMPORT_TITLE,
            QString::fromUtf8("Выполнить запись диаграмм и ссылок в БД?\n\nСтарые автоматически созданные диаграммы "
                              "MavAllL&Dv1-* будут удалены и созданы заново.")))
        return;
    show_text(QStringLiteral("Running import..."));
    try {
        ImportRequest r = request();
        // The question above announces that the old generated diagrams are deleted and created
        // again, so the flag is set explicitly and does not depend on the struct's default.
        r.replace_existing = true;
        const ImportStats stats = run_mav_life_death_import(r);
        toolkit::dialogs().show_info(this, IMPORT_TITLE, stats.summary());
        // The report reuses r, so it describes the same book and folder that were imported. It
        // loads the pages again, so the headings are shown as they stand after the import.
        show_text(stats.summary() + QStringLiteral("\n\n") + build_preview_report(r));
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        toolkit::dialogs().show_error(this, IMPORT_TITLE, QStringLiteral("Import failed:\n") + error);
        show_text(QStringLiteral("ERROR: ") + error);
    }
}

MavLifeDeathDiagramImportPreviewDialog *show_mav_life_death_diagram_import_preview(QWidget *parent,
                                                                                   std::optional<qint64> book_id) {
    auto *window = new MavLifeDeathDiagramImportPreviewDialog(parent, book_id);
    window->show_modal();
    return window;
}

} // namespace eklo::book::editor::mav_life_death
