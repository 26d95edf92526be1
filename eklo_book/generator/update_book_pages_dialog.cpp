/*
 * Turns marked-up text, typed or loaded from a file, into saved pages of one book and language.
 * _load_file only fills the editor; _apply takes the text through splitting, normalising, optional
 * heading collection and the database write, in that order. A step that fails or is declined
 * before the write is done returns with the window and its text still there, so the user can
 * correct and retry. After a successful write the open text window is refreshed if its page was
 * among those written, the counts are shown and the window closes.
 */
#include "eklo_book/generator/update_book_pages_dialog.h"

#include "eklo_book/generator/book_pages_update.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace eklo::book {

namespace {

// The logger is made on the first call, so it does not depend on the order in which static objects
// are set up at program start.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.generator"));
    return logger;
}

// Cyrillic literals go through here because their bytes have to be read as UTF-8.
QString u(const char *text) { return QString::fromUtf8(text); }

// Takes the first candidate that is not blank, trimmed and in lower case: {" ", "UK", "en"} gives
// "uk".
QString default_language(const QStringList &candidates) {
    for (const QString &candidate : candidates)
        if (!candidate.trimmed().isEmpty()) return candidate.trimmed().toLower();
    return QStringLiteral("ru");
}

// UTF-8, or Windows-1251 for a file that is not valid UTF-8.
QString decode_text_file(const QByteArray &bytes) {
    // Stateless makes a character cut off at the end of the bytes count as an error instead of
    // being kept for a next call. The decoding itself runs when the result becomes a QString, so
    // hasError can be asked only after that line.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    // The bytes CF F0 are not valid UTF-8, because F0 cannot follow CF, and come out here as "Пр".
    // Where Qt has no Windows-1251 converter, Latin-1 is the last resort: it maps every byte to a
    // character and so cannot fail, though Cyrillic text then reads wrongly.
    QStringDecoder cp1251("windows-1251");
    return cp1251.isValid() ? QString(cp1251.decode(bytes)) : QString::fromLatin1(bytes);
}

} // namespace

UpdateBookPagesDialog::UpdateBookPagesDialog(QWidget *parent, UpdateBookPagesContext context_)
    : toolkit::TopWindow(parent), context(std::move(context_)) {
    setWindowTitle(QStringLiteral("Update Book Pages"));
    resize(720, 640);
    set_min_size(620, 420);
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->addWidget(new QLabel(u("Введите текст с разметкой страниц (@NN). Каждая страница должна\n"
                                   "начинаться с маркера вида @01, @12 и т.д., где число соответствует\n"
                                   "реальному номеру страницы книги. Текст сохраняется в page_translations\n"
                                   "для выбранного языка. Для вставки кнопки диаграммы используйте теги\n"
                                   "вида #Текст или #{Подпись} — они будут заменены на пиктограммы."),
                                 body));
    auto *language_row = new QHBoxLayout;
    language_row->addWidget(new QLabel(QStringLiteral("Language:"), body));
    language = new QComboBox(body);
    // Editable, so a language code outside the list can be typed or come from the opener; _apply
    // trims and lower-cases whatever stands here.
    language->setEditable(true);
    language->addItems({"ru", "en", "uk", "ja", "zh", "ko"});
    language->setCurrentText(default_language(context.languages));
    language_row->addWidget(language);
    language_row->addStretch();
    column->addLayout(language_row);
    auto *contents = new QGroupBox(QStringLiteral("Contents"), body);
    auto *contents_column = new QVBoxLayout(contents);
    // Starts unticked, so unless the user asks for it _apply hands an empty entry list to the
    // write.
    generate_contents = new QCheckBox(
        QStringLiteral("Generate Contents from markup headings (#, ##, ###) while updating pages"), contents);
    replace_contents = new QCheckBox(QStringLiteral("Replace existing Contents for this book before generation"),
                                     contents);
    replace_contents->setChecked(true);
    contents_column->addWidget(generate_contents);
    contents_column->addWidget(replace_contents);
    column->addWidget(contents);
    auto *file_row = new QHBoxLayout;
    load_button = new QPushButton(u("Загрузить текстовый файл..."), body);
    file_label = new QLabel(u("Файл не выбран"), body);
    file_label->setStyleSheet(QStringLiteral("color: grey"));
    file_row->addWidget(load_button);
    file_row->addWidget(file_label, 1);
    column->addLayout(file_row);
    editor = new QPlainTextEdit(body);
    editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column->addWidget(editor, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    apply_button = new QPushButton(u("Обновить"), body);
    cancel_button = new QPushButton(u("Отменить"), body);
    buttons->addWidget(apply_button);
    buttons->addWidget(cancel_button);
    column->addLayout(buttons);
    setCentralWidget(body);
    connect(load_button, &QPushButton::clicked, this, [this] { _load_file(); });
    connect(apply_button, &QPushButton::clicked, this, [this] { _apply(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { destroy_window(); });
    // Deferred until the event loop runs again, when the constructor is done.
    after(0, [this] { center_on_owner(); });
    if (!context.book_id) {
        // Read-only stops typing only. Loading a file still fills the editor, which is why _apply
        // checks the book id again.
        editor->setReadOnly(true);
        // Once the dialog is up, so that making it never waits on a box.
        after(0, [this] {
            toolkit::dialogs().show_warning(this, QStringLiteral("No Book"),
                                            u("Не удалось определить Book_ID. Откройте книгу и повторите попытку."));
        });
    }
}

void UpdateBookPagesDialog::_load_file() {
    const QString path = toolkit::dialogs().ask_open_file(
        this, toolkit::FileRequest{u("Выберите текстовый файл"),
                                   {{QStringLiteral("Text files"), QStringLiteral("*.txt")},
                                    {QStringLiteral("All files"), QStringLiteral("*.*")}},
                                   {},
                                   {},
                                   {}});
    // An empty path means the file choice was cancelled; the text and the label stay as they were.
    if (path.isEmpty()) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        toolkit::dialogs().show_error(this, QStringLiteral("Error"), file.errorString());
        return;
    }
    // Replaces the whole editor text, including anything typed. It comes after the open check, so
    // a file that cannot be opened costs the user nothing.
    editor->setPlainText(decode_text_file(file.readAll()));
    file_label->setText(QFileInfo(path).fileName());
    log().info(QStringLiteral("[UpdateBookPagesDialog] Loaded text file: %1").arg(path));
}

// Runs the update from the editor text to the closing of the window. The checks that need no
// database come first, so each return before the write leaves the book untouched.
void UpdateBookPagesDialog::_apply() {
    if (!context.book_id) {
        toolkit::dialogs().show_error(this, QStringLiteral("No Book"), u("Нет активной книги для обновления."));
        return;
    }
    const QString markup = editor->toPlainText().trimmed();
    if (markup.isEmpty()) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Empty text"), u("Введите текст или загрузите файл."));
        return;
    }
    // Declared outside the try block because the later steps use it. A markup error brings its own
    // title and message for the box, and since splitting precedes the write, no page is saved from
    // a text that is partly wrong.
    QList<generator::PageEntry> pages;
    try {
        pages = generator::split_page_blocks(markup);
    } catch (const generator::PagesMarkupError &e) {
        toolkit::dialogs().show_error(this, e.title, e.message());
        return;
    }
    // Normalising has to come before contents_entries, so that headings are collected from the
    // same text that is saved.
    for (generator::PageEntry &page : pages) page.text = generator::normalise_page_text(page.text);
    // The same cleaned code goes to the entries, the write and the refresh: " UK " becomes "uk",
    // and a blank field falls back to "ru".
    QString lang = language->currentText().trimmed().toLower();
    if (lang.isEmpty()) lang = QStringLiteral("ru");
    QList<generator::ContentsEntry> entries;
    if (generate_contents->isChecked()) {
        // Finding no headings is not an error, but the user asked for contents, so going on
        // without them needs a yes. A no returns before anything is written.
        entries = generator::contents_entries(pages, lang);
        if (entries.isEmpty() &&
            !toolkit::dialogs().ask_yes_no(this, QStringLiteral("Generate Contents"),
                                           u("В тексте не найдены заголовки вида '# Заголовок' или '## Заголовок'.\n\n"
                                             "Продолжить обновление страниц без генерации Contents?")))
            return;
    }
    generator::PagesWriteCounts counts;
    try {
        // The schema name is looked up only on PostgreSQL; the other back end gets an empty one.
        // Dereferencing book_id is allowed because of the check at the top, and counts is set only
        // when the write returns without throwing.
        counts = on_books_connection(context.open_connection, [&](BooksConnection &books) {
            const QString schema = books.connection->is_postgresql() ? _viewer_pg_schema(books.config) : QString();
            return generator::write_book_pages(books.connection, schema, *context.book_id, pages, lang, entries,
                                               replace_contents->isChecked());
        });
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        log().error(QStringLiteral("[UpdateBookPagesDialog] Failed to update book pages: ") + error);
        toolkit::dialogs().show_error(this, QStringLiteral("Database error"),
                                      u("Не удалось обновить страницы книги:\n") + error);
        return;
    }
    // The viewer counts pages from 0 and the markers from 1, so index 11 matches the block marked
    // @12.
    const int current_page = context.current_page_index + 1;
    bool written_current = false;
    for (const generator::PageEntry &page : pages) written_current = written_current || page.page == current_page;
    if (written_current && context.refresh_text_window) {
        // By now the pages are written. A failing refresh is therefore only logged: letting it out
        // would skip the report and leave the window open as if the update had failed.
        try {
            context.refresh_text_window(lang);
        } catch (const std::exception &e) {
            log().warning(QStringLiteral("[UpdateBookPagesDialog] Failed to refresh text window: %1").arg(e.what()));
        }
    }
    log().info(QStringLiteral("[UpdateBookPagesDialog] Updated book %1: %2 pages updated, %3 inserted")
                   .arg(*context.book_id)
                   .arg(counts.updated)
                   .arg(counts.inserted));
    toolkit::dialogs().show_info(this, QStringLiteral("Book Pages Updated"),
                                 u("Язык: %1\nОбновлено страниц: %2\nДобавлено новых записей: %3\n"
                                   "Создано пунктов Contents: %4")
                                     .arg(lang)
                                     .arg(counts.updated)
                                     .arg(counts.inserted)
                                     .arg(counts.contents_created));
    // Reached only after a successful write; the failing paths return earlier and keep the text.
    destroy_window();
}

} // namespace eklo::book
