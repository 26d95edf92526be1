// Saving the page's texts and turning pages from the book text window, and its opener.
#include "eklo_book/text/page_text_save.h"
#include "eklo_book/text/window/book_text_window.h"

#include <QComboBox>
#include <QLoggingCategory>

namespace eklo::book {

// Moves the book text window between pages, saves its texts and opens it. Page changes by step or
// by typed number are limited to the known page range and meet in _goto_page, which turns the
// viewer and then reloads the window. The viewer's callbacks are optional, so they are tested
// before each call.
Q_DECLARE_LOGGING_CATEGORY(text_window_log)

void BookTextWindow::_persist_all_translations(const QMap<QString, QString> &texts) {
    // Saves under the book and page held at the moment of the call, so it has to run before
    // current_page changes.
    persist_all_translations(book_id, current_page, texts);
}

std::optional<int> BookTextWindow::_current_page_number() const {
    if (current_page) return current_page;
    // The viewer counts from zero and the window from one: index 0 becomes page 1.
    if (viewer.current_page_index)
        if (const std::optional<int> index = viewer.current_page_index()) return *index + 1;
    return std::nullopt;
}

// Gives no value when the callback is missing or throws; callers then apply no upper limit.
std::optional<int> BookTextWindow::_total_pages() const {
    if (!viewer.total_pages) return std::nullopt;
    try {
        return viewer.total_pages();
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

void BookTextWindow::_change_page(int delta) {
    const std::optional<int> current = _current_page_number();
    if (!current) return;
    int target = *current + delta;
    // Page 9 of 10 with a delta of 5 gives 14, cut to 10. The inner max keeps the bounds in order
    // when the total is 0, as std::clamp requires.
    if (const std::optional<int> total = _total_pages()) target = std::clamp(target, 1, std::max(1, *total));
    if (target == *current) return;
    _goto_page(target);
}

void BookTextWindow::_on_page_entry() {
    bool number = false;
    int page = page_var.get().trimmed().toInt(&number);
    if (!number) {
        // Input that is not a number is replaced by the current page.
        _update_page_widget(_current_page_number());
        return;
    }
    page = std::max(page, 1);
    if (const std::optional<int> total = _total_pages()) page = std::min(page, std::max(1, *total));
    _goto_page(page);
}

void BookTextWindow::_goto_page(int page_number) {
    if (page_number < 1 || !book_id) return;
    const auto attempt = [](const char *what, const std::function<void()> &turn) {
        try {
            turn();
        } catch (const std::exception &e) {
            qCWarning(text_window_log, "[BookTextWindow] %s failed: %s", what, e.what());
        }
    };
    if (viewer._goto_page) attempt("viewer._goto_page", [&] { viewer._goto_page(page_number); });
    else if (viewer.goto_page) attempt("viewer.goto_page", [&] { viewer.goto_page(page_number); });
    // Runs even when the viewer's turn has thrown, so the window still changes page.
    update_for_page(book_id, page_number);
}

void BookTextWindow::_update_page_widget(std::optional<int> page_number) {
    if (page_number) page_var.set(QString::number(*page_number));
    if (const std::optional<int> total = _total_pages()) {
        if (page_entry->count() != *total) {
            // Refilling a combo box changes its current text, so the shown page is put back
            // afterwards.
            const QString shown = page_var.get();
            QStringList values;
            for (int i = 1; i <= *total; ++i) values << QString::number(i);
            page_entry->clear();
            page_entry->addItems(values);
            page_var.set(shown);
        }
    }
}

BookTextWindow *launch_book_text(BookTextHost viewer, QWidget *master, std::function<void()> on_settings,
                                 bool enable_diagram_hover) {
    auto *window = new BookTextWindow(std::move(viewer),
                                      BookTextWindow::Options{master, std::move(on_settings), enable_diagram_hover});
    if (window->viewer.book_id)
        if (const std::optional<qint64> book = window->viewer.book_id()) {
            // Without an index the window starts at page 1.
            const int index = window->viewer.current_page_index ? window->viewer.current_page_index().value_or(0) : 0;
            window->update_for_page(book, index + 1);
        }
    return window;
}

} // namespace eklo::book
