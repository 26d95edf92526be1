/*
 * Reads a work file as UTF-8, shows it in an editable window and writes it back, alone or as one
 * step of a chain. The constructor picks at most one next step and wires its button to run_next,
 * which saves, closes the window and then runs the step. The document's modified flag links the
 * rest: loading and saving clear it, and closing asks while it is set. Exceptions in the Next and
 * Save handlers end in an error dialog, while a failed read leaves the constructor.
 */
#include "eklo_book/editor/wud_text/text_file_editor.h"

#include "eklo_book/editor/wud_text/material_clean_queue.h"
#include "eklo_book/editor/wud_text/text_cleaning.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace eklo::book::editor::wud_text {

QString read_utf8(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw core::OSError(QStringLiteral("Cannot read %1").arg(path));
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The conversion to QString does the decoding, so hasError() can be asked only after this
    // statement.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw core::ValueError(QStringLiteral("The file is not valid UTF-8: %1").arg(path));
    return text;
}

TextFileEditor::TextFileEditor(TextFileEditorOptions options, QWidget *owner)
    : toolkit::TopWindow(owner), options_(std::move(options)) {
    // Read before any widget is built: a file that cannot be opened or decoded throws while there
    // is nothing to undo.
    const QString content = read_utf8(options_.path);
    setAttribute(Qt::WA_DeleteOnClose);
    if (_material_text_workflow) material_clean_queue::mark_workflow_window(this);
    setWindowTitle(options_.title + QStringLiteral(" - ") + QFileInfo(options_.path).fileName());
    resize(820, 620);
    auto *central = new QWidget;
    auto *column = new QVBoxLayout(central);
    auto *path = new QLabel(QFileInfo(options_.path).absoluteFilePath());
    path->setStyleSheet(QStringLiteral("color: grey"));
    column->addWidget(path);
    text = new QPlainTextEdit;
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setFont(QFont(QStringLiteral("Arial"), 12));
    text->setPlainText(content);
    text->document()->setModified(false);
    column->addWidget(text, 1);
    auto *buttons = new QHBoxLayout;
    std::function<void()> next;
    QString next_label;
    if (options_.next_clean) {
        next = options_.next_clean;
        next_label = QStringLiteral("Next: Clean");
    } else if (options_.next_insert || options_.title == QStringLiteral("Clean Text")) {
        // With the title "Clean Text" the button appears even when both insert actions are empty;
        // run_next then just saves and closes.
        next = options_.next_insert ? options_.next_insert : options_.default_insert;
        next_label = QStringLiteral("Next: Insert");
    }
    if (!next_label.isEmpty()) {
        next_button = new QPushButton(next_label);
        // The handler holds its own copies of action and title, and its error dialog has no
        // parent, because run_next can fail after it has called destroy_window.
        connect(next_button, &QPushButton::clicked, this, [this, next, title = options_.title] {
            try {
                run_next(next);
            } catch (const std::exception &e) {
                toolkit::dialogs().show_error(nullptr, title, QString::fromUtf8(e.what()));
            }
        });
        buttons->addWidget(next_button);
    }
    buttons->addStretch();
    auto *save_button = new QPushButton(QStringLiteral("Save"));
    connect(save_button, &QPushButton::clicked, this, [this] {
        try {
            save(true);
        } catch (const std::exception &e) {
            toolkit::dialogs().show_error(this, options_.title, QString::fromUtf8(e.what()));
        }
    });
    auto *close_button = new QPushButton(QStringLiteral("Close"));
    connect(close_button, &QPushButton::clicked, this, [this] { close_editor(); });
    buttons->addWidget(save_button);
    buttons->addWidget(close_button);
    column->addLayout(buttons);
    setCentralWidget(central);
    on_close_request([this] { close_editor(); });
    text->setFocus();
}

// Text made of white space alone is written as a single line break.
void TextFileEditor::save(bool show_message) {
    QString content = text->toPlainText();
    while (!content.isEmpty() && content.back().isSpace()) content.chop(1);
    content += u'\n';
    core::write_file_atomic(options_.path, content.toUtf8());
    // Reached only after a successful write; when the write throws, the text still counts as
    // modified and closing still asks.
    text->document()->setModified(false);
    const QString absolute = QFileInfo(options_.path).absoluteFilePath();
    if (options_.is_derivative && options_.update_working && options_.is_derivative(absolute))
        options_.update_working(parse_extra_text_blocks(content));
    if (options_.set_file_field) options_.set_file_field(options_.path);
    if (show_message) toolkit::dialogs().show_info(this, options_.title, QStringLiteral("Saved."));
}

void TextFileEditor::run_next(const std::function<void()> &action) {
    bool ignored = false;
    // Without a caller's flag a local takes its place. The reference is bound before the window
    // goes, so putting the flag back does not read options_ again.
    bool &busy = options_.workflow_busy ? *options_.workflow_busy : ignored;
    const bool was_busy = busy;
    busy = true;
    try {
        // Saving comes first: if it throws, the window stays open with its text and the action
        // does not run.
        save(false);
        destroy_window();
        if (action) action();
    } catch (...) {
        busy = was_busy;
        throw;
    }
    busy = was_busy;
}

bool TextFileEditor::close_editor() {
    if (text->document()->isModified() &&
        !toolkit::dialogs().ask_yes_no(this, options_.title, QStringLiteral("Discard the unsaved changes?")))
        return false;
    destroy_window();
    return true;
}

} // namespace eklo::book::editor::wud_text
