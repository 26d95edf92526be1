/*
 * Lets the user turn a finished PDF into A4 print sheets. The constructor detects the page format
 * once, and that format decides the texts, the default file name and whether a run can start at
 * all. A run goes from create, on the UI thread, to a worker thread that does the imposition, and
 * comes back to the UI thread in finished. The running_ flag spans that whole trip: it blocks a
 * second run and keeps the window from closing.
 */
#include "eklo_book/problem_book/widgets/create_booklet_dialog.h"

#include "eklo_book/problem_book/booklet_imposition.h"
#include "eklo_book/problem_book/problem_book_options.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/ui.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <pthread.h>

namespace eklo::book::problem_book {

namespace {

const QString TITLE = QStringLiteral("Create Booklet");

// Whatever is not A4, A5 or A6 is described as A7, so a further format needs a branch of its own
// here.
QString format_line(const QString &format) {
    if (format == QLatin1String("A4"))
        return QStringLiteral("A4 portrait: normal page order for duplex printing; no booklet imposition.");
    if (format == QLatin1String("A5"))
        return QStringLiteral("A5 portrait: fold-ready spreads N,1 / 2,N-1 on A4 landscape.");
    if (format == QLatin1String("A6"))
        return QStringLiteral("A6 portrait: the imposed spread is repeated twice on A4 portrait.");
    return QStringLiteral("A7 landscape: the imposed spread is repeated four times on A4 portrait.");
}

QLabel *grey_label(const QString &text, const char *colour, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(colour)));
    return label;
}

} // namespace

// format_ is detected from source_, so source_ must be initialised first, which depends on the
// order in which the class declares them. The path is made absolute so that later steps do not
// depend on the working directory.
CreateBookletDialog::CreateBookletDialog(QWidget *parent, const QString &source_path, Created on_created)
    : toolkit::TopWindow(parent), source_(QFileInfo(source_path).absoluteFilePath()),
      format_(detect_pdf_format(source_)), on_created_(std::move(on_created)) {
    setWindowTitle(QStringLiteral("Create Booklet - A4 Print Sheets"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(14, 14, 14, 14);
    auto *source = new QLabel(QStringLiteral("Source: ") + source_, central);
    source->setWordWrap(true);
    source->setMaximumWidth(650);
    layout->addWidget(source);
    description_ = grey_label(format_ ? QStringLiteral("Detected %1. %2").arg(*format_, format_line(*format_))
                                      : QStringLiteral("The source must contain A4, A5, A6, or A7 logical pages."),
                              "#444444", central);
    layout->addWidget(description_);
    auto *frame = new QGroupBox(QStringLiteral("Fixed print layout"), central);
    auto *frame_layout = new QVBoxLayout(frame);
    // An empty optional is unequal to any string, so an undetected format takes the branches for
    // formats other than A4.
    const bool a4 = format_ == QStringLiteral("A4");
    frame_layout->addWidget(
        new QLabel(a4 ? QStringLiteral("A4 pages remain in normal 1, 2, 3, 4 duplex order.")
                      : QStringLiteral("Fold-ready order: for four pages, front 4 | 1 and reverse 2 | 3."),
                   frame));
    frame_layout->addWidget(grey_label(format_ == QStringLiteral("A5")
                                           ? QStringLiteral("Duplex printer setting: flip on short edge.")
                                           : QStringLiteral("Duplex printer setting: flip on long edge."),
                                       "#555555", frame));
    crop_marks_ = new QCheckBox(QStringLiteral("Add edge crop marks"), frame);
    crop_marks_->setChecked(true);
    crop_marks_->setEnabled(!a4);
    frame_layout->addWidget(crop_marks_);
    layout->addWidget(frame);
    auto *output_row = new QHBoxLayout;
    output_row->addWidget(new QLabel(QStringLiteral("Output:"), central));
    output_ = new QLineEdit(default_output_path(), central);
    output_->setMinimumWidth(toolkit::width_in_chars(output_->font(), 62));
    output_row->addWidget(output_, 1);
    auto *browse_button = new QPushButton(QStringLiteral("Browse..."), central);
    output_row->addWidget(browse_button);
    layout->addLayout(output_row);
    auto *footer = new QHBoxLayout;
    status_ = new QLabel(central);
    footer->addWidget(status_, 1);
    create_ = new QPushButton(QStringLiteral("Create A4 PDF"), central);
    // Without a detected format there is nothing to impose; create checks the same condition
    // again.
    create_->setEnabled(format_.has_value());
    cancel_ = new QPushButton(QStringLiteral("Cancel"), central);
    footer->addWidget(create_);
    footer->addWidget(cancel_);
    layout->addLayout(footer);
    setCentralWidget(central);
    set_resizable(false, false);

    connect(browse_button, &QPushButton::clicked, this, &CreateBookletDialog::browse);
    connect(create_, &QPushButton::clicked, this, &CreateBookletDialog::create);
    connect(cancel_, &QPushButton::clicked, this, &CreateBookletDialog::cancel);
    // Closing through the window frame is treated like "Cancel": refused while a run goes on.
    on_close_request([this] { cancel(); });
}

// Destroying a std::thread that is still joinable ends the program, so the worker is joined first,
// which blocks until its run is over.
CreateBookletDialog::~CreateBookletDialog() {
    if (worker_.joinable()) worker_.join();
}

// The result goes next to the source. Only the last suffix is removed: an A5 file "go.v2.pdf"
// gives "go.v2_A4_booklet.pdf", and an A4 file would end in "_A4_duplex.pdf".
QString CreateBookletDialog::default_output_path() const {
    const QFileInfo info(source_);
    const QString kind = format_ == QStringLiteral("A4") ? QStringLiteral("duplex") : QStringLiteral("booklet");
    return QDir(info.absolutePath()).filePath(QStringLiteral("%1_A4_%2.pdf").arg(info.completeBaseName(), kind));
}

// Describes the run for the on_created_ callback. copies stays 1 if the format is not in
// PRINT_LAYOUTS.
QJsonObject CreateBookletDialog::parameters() const {
    int copies = 1;
    for (const auto &[name, layout] : PRINT_LAYOUTS)
        if (format_ == QLatin1String(name)) copies = layout.spread_copies;
    return QJsonObject{{QStringLiteral("logical_format"), format_.value_or(QString())},
                       {QStringLiteral("paper_format"), QStringLiteral("A4")},
                       {QStringLiteral("imposition"),
                        format_ == QStringLiteral("A4") ? QStringLiteral("duplex") : QStringLiteral("booklet")},
                       {QStringLiteral("pair_order"), QStringLiteral("N,1; 2,N-1")},
                       {QStringLiteral("spread_copies"), copies},
                       {QStringLiteral("crop_marks"), crop_marks_->isChecked()}};
}

void CreateBookletDialog::browse() {
    const QFileInfo current(output_->text());
    toolkit::FileRequest request{QStringLiteral("Save A4 print PDF"),
                                 {{QStringLiteral("PDF"), QStringLiteral("*.pdf")}}};
    request.initial_dir = current.absolutePath();
    request.initial_file = current.fileName();
    request.default_extension = QStringLiteral(".pdf");
    const QString chosen = toolkit::dialogs().ask_save_file(this, request);
    // An empty answer means no file was chosen, and the field keeps its text.
    if (!chosen.isEmpty()) output_->setText(chosen);
}

void CreateBookletDialog::create() {
    if (running_ || !format_) return;
    QString path = output_->text().trimmed();
    // Expands a leading "~" as a shell would: mid(1) turns "~/x.pdf" into "/x.pdf", which is
    // appended to the home directory. Forms such as "~name/x.pdf" are left as they are.
    if (path == QLatin1String("~") || path.startsWith(QStringLiteral("~/"))) path = QDir::homePath() + path.mid(1);
    path = QFileInfo(path).absoluteFilePath();
    if (QFileInfo::exists(path) &&
        !toolkit::dialogs().ask_yes_no(this, TITLE, QStringLiteral("Replace existing file?\n") + path))
        return;
    // Set only after the replace question, so that answering no leaves the dialog ready for
    // another try.
    running_ = true;
    create_->setEnabled(false);
    status_->setText(QStringLiteral("Creating A4 print sheets..."));
    // The settings are read here, on the UI thread and before the start, so what is reported later
    // matches this run even if the check box is changed meanwhile.
    const QJsonObject parameters = this->parameters();
    const bool marks = crop_marks_->isChecked();
    // A failed run leaves its thread finished but still joinable, and assigning a new thread over
    // a joinable one ends the program.
    if (worker_.joinable()) worker_.join();
    // The posted call may be delivered after the dialog is gone. The QPointer is then null and the
    // result is dropped, and it is tested in the posted call, not in the worker.
    QPointer<CreateBookletDialog> self(this);
    worker_ = std::thread([self, source = source_, path, marks, parameters] {
        pthread_setname_np(pthread_self(), "booklet-imposit"); // the name is cut to 15 characters
        QString result, error;
        // An exception that left the thread function would end the program, so both handlers turn
        // it into text for finished.
        try {
            result = impose_pdf_on_a4(source, path, marks);
        } catch (const core::Error &e) {
            error = e.message();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        toolkit::post_to_ui(self, [self, result, error, parameters] {
            if (self) self->finished(result, error, parameters);
        });
    });
}

// An empty error text is the sign of success. After a failure the dialog stays open with its
// button enabled again, so the user can change the path and retry.
void CreateBookletDialog::finished(const QString &path, const QString &error, const QJsonObject &parameters) {
    if (!running_) return;
    running_ = false;
    if (!error.isEmpty()) {
        create_->setEnabled(true);
        status_->setText(QStringLiteral("Creation failed."));
        toolkit::dialogs().show_error(this, TITLE, error);
        return;
    }
    if (on_created_) {
        // The PDF already exists at this point, so an exception from the callback leads only to a
        // warning, and the run still ends as a success.
        try {
            on_created_(path, parameters);
        } catch (const std::exception &e) {
            toolkit::dialogs().show_warning(
                this, TITLE,
                QStringLiteral("The PDF was created, but its database artifact could not be saved:\n") +
                    core::error_text(e));
        }
    }
    toolkit::dialogs().show_info(this, TITLE, QStringLiteral("A4 print PDF created:\n") + path);
    destroy_window();
}

// A run cannot be interrupted: while one is going on the request is answered with a message and
// the window stays.
void CreateBookletDialog::cancel() {
    if (running_) {
        toolkit::dialogs().show_info(this, TITLE, QStringLiteral("PDF generation is still running."));
        return;
    }
    destroy_window();
}

// Joining comes first because the worker posts its result just before it ends; sending the posted
// events then gives finished the chance to run before this returns. Call it on the UI thread.
void CreateBookletDialog::wait_for_run() {
    if (worker_.joinable()) worker_.join();
    QCoreApplication::sendPostedEvents();
}

// The pointer returned is not released here: the dialog takes itself down through destroy_window,
// at the end of finished or in cancel.
CreateBookletDialog *show_create_booklet_dialog(QWidget *parent, const QString &source_path,
                                                CreateBookletDialog::Created on_created) {
    auto *dialog = new CreateBookletDialog(parent, source_path, std::move(on_created));
    dialog->show_modal();
    return dialog;
}

} // namespace eklo::book::problem_book
