// The translator as this window opens it: what the translator reads of the window (book, page,
// settings; a page's diagrams come from the book text module) and the Tools menu entry.
#include "eklo_book/editor/translator/translator_dialog.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

namespace eklo::book {

namespace {

class ViewerTranslatorHost : public translator::TranslatorHost {
public:
    explicit ViewerTranslatorHost(BookViewer &viewer, std::function<void(int)> go,
                                  std::function<void(qint64, int)> open)
        : viewer_(viewer), go_(std::move(go)), open_(std::move(open)) {}
    qint64 book_id() const override { return viewer_.book_id.value_or(0); }
    QString config_file() const override {
        return viewer_.settings_manager ? viewer_.settings_manager->config_file() : QString();
    }
    std::optional<int> current_page_index() const override { return viewer_.current_page_index; }
    void goto_page(int page) override { go_(page); }
    void open_diagram_from_text(qint64 id, int variant) override { open_(id, variant); }
    QString setting(const QString &key) const override {
        return viewer_.settings_manager ? viewer_.settings_manager->get(key).toString() : QString();
    }
    void set_setting(const QString &key, const QString &value) override {
        if (viewer_.settings_manager) viewer_.settings_manager->set(key, value);
    }
    QVariant setting_value(const QString &key) const override {
        return viewer_.settings_manager ? viewer_.settings_manager->get(key).toVariant() : QVariant();
    }
    void set_setting_value(const QString &key, const QVariant &value) override {
        if (viewer_.settings_manager) viewer_.settings_manager->set(key, QJsonValue::fromVariant(value));
    }
    QWidget *window() override { return &viewer_; }

private:
    BookViewer &viewer_;
    std::function<void(int)> go_;
    std::function<void(qint64, int)> open_;
};

} // namespace

void BookViewer::_open_translator() {
    if (_translator_window) {
        _translator_window->show();
        _translator_window->raise();
        _translator_window->activateWindow();
        return;
    }
    try {
        if (!book_id) throw core::ValueError(QStringLiteral("Open a book from the bookshelf first."));
        if (*book_id == 31) {
            // That book's own translator (its page templates and OCR review) comes later.
            toolkit::dialogs().show_info(this, QStringLiteral("Translator"),
                                         QStringLiteral("The translator window of book 31 is not built yet."));
            return;
        }
        auto host = std::make_shared<ViewerTranslatorHost>(
            *this, [this](int page) { _goto_page(page); },
            [this](qint64 id, int variant) { open_diagram_from_text(id, variant, false); });
        auto *window = new translator::TranslatorDialog(*host);
        translator_host_ = host;
        window->setAttribute(Qt::WA_DeleteOnClose, true);
        _translator_window = window;
        window->show();
    } catch (const core::Error &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Translator"), e.message());
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Translator"), QString::fromUtf8(e.what()));
    }
}

} // namespace eklo::book
