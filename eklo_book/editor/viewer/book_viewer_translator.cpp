// The translator as this window opens it: what the translator reads of the window (book, page,
// settings; a page's diagrams come from the book text module) and the Tools menu entry.
#include "eklo_book/editor/translator/book31_translator_dialog.h"
#include "eklo_book/editor/translator/translator_dialog.h"
#include "eklo_book/editor/translator/translator_startup.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/scheduler.h"

namespace eklo::book {

namespace {

// Gives the translator an interface to the viewer and decides which translator window a book gets.
// ViewerTranslatorHost serves an open window and reads the viewer directly, while
// ViewerStartupHost serves the delayed automatic start and allows for the viewer having gone.
// _make_translator builds the window for both the menu command and the startup path, choosing the
// scanned-book dialog when book31_setup returns a setup. It reports failure by throwing, and
// _open_translator turns that into a message box.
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
    // Settings are stored as JSON values, so the QVariant is converted on writing and converted
    // back in setting_value.
    void set_setting_value(const QString &key, const QVariant &value) override {
        if (viewer_.settings_manager) viewer_.settings_manager->set(key, QJsonValue::fromVariant(value));
    }
    QWidget *window() override { return &viewer_; }

private:
    // A plain reference, so the viewer must outlive this host.
    BookViewer &viewer_;
    // The two actions are passed in as functions, which lets _start_translator_tick create a host
    // for queries alone by giving empty ones.
    std::function<void(int)> go_;
    std::function<void(qint64, int)> open_;
};

// Holds a guarded pointer where the other host holds a reference, because its scheduled work can
// come due after the viewer is destroyed; exists() lets the startup code check for that.
class ViewerStartupHost : public translator::StartupHost {
public:
    ViewerStartupHost(BookViewer &viewer, std::function<QWidget *()> current, std::function<QWidget *()> make)
        : viewer_(&viewer), current_(std::move(current)), make_(std::move(make)) {}
    bool exists() const override { return !viewer_.isNull(); }
    std::optional<qint64> book_id() const override { return viewer_ ? viewer_->book_id : std::nullopt; }
    QString config_file() const override {
        return viewer_ && viewer_->settings_manager ? viewer_->settings_manager->config_file() : QString();
    }
    // Reuses the current translator window and creates one if there is none. The casts accept just
    // a TranslatorDialog, and if the newly made window is of another kind the run is given up with
    // an exception.
    void resume_automatic_run() override {
        auto *window = dynamic_cast<translator::TranslatorDialog *>(current_());
        if (!window) {
            window = dynamic_cast<translator::TranslatorDialog *>(make_());
            if (!window) throw core::RuntimeError(QStringLiteral("This book has no translator window."));
        }
        // A window that is already translating is left alone, so resuming does not start a second
        // run on top of the first.
        if (!window->busy) window->translate(false, true);
    }
    void schedule(int ms, std::function<void()> fn) override {
        // The timer is registered with the viewer as its owner; with the viewer gone, nothing is
        // scheduled and the function is dropped.
        if (viewer_) toolkit::scheduler().after(viewer_.data(), ms, std::move(fn));
    }

private:
    QPointer<BookViewer> viewer_;
    std::function<QWidget *()> current_, make_;
};

} // namespace

// Throws when no book is open instead of showing a box, because it is also called from the startup
// path; the caller chooses how to report it.
QWidget *BookViewer::_make_translator() {
    if (!book_id) throw core::ValueError(QStringLiteral("Open a book from the bookshelf first."));
    auto host = std::make_shared<ViewerTranslatorHost>(
        *this, [this](int page) { _goto_page(page); },
        [this](qint64 id, int variant) { open_diagram_from_text(id, variant, false); });
    // The dialogs receive the host by reference, so it has to be stored in the viewer to stay
    // alive after this function returns.
    translator_host_ = host;
    QWidget *window = nullptr;
    // The setup doubles as the test: a value means a scanned book and is moved into its dialog,
    // and no value selects the general translator.
    if (std::optional<translator::Book31Setup> scanned = translator::book31_setup(*host))
        window = new translator::Book31TranslatorDialog(*host, std::move(*scanned));
    else window = new translator::TranslatorDialog(*host);
    // Closing destroys the window rather than hiding it, so its state has to be built again at the
    // next opening.
    window->setAttribute(Qt::WA_DeleteOnClose, true);
    _translator_window = window;
    window->show();
    return window;
}

void BookViewer::_start_translator_tick() {
    // Called without a book this simply returns, as an automatic start should not bother the user
    // with the error that _make_translator throws.
    if (!book_id) return;
    // The scanned book's window has no automatic runs.
    const ViewerTranslatorHost probe(
        *this, [](int) {}, [](qint64, int) {});
    if (translator::book31_setup(probe)) return;
    // Both functions are evaluated when a run resumes, so a window the user opened in the meantime
    // is found and reused.
    translator::startup(std::make_shared<ViewerStartupHost>(
        *this, [this] { return _translator_window.data(); }, [this] { return _make_translator(); }));
}

// An existing window is brought forward with its work intact; a new one is made just when there is
// none.
void BookViewer::_open_translator() {
    if (_translator_window) {
        _translator_window->show();
        _translator_window->raise();
        _translator_window->activateWindow();
        return;
    }
    try {
        _make_translator();
    } catch (const core::Error &e) {
        // The library's own errors carry their text as a QString and are shown directly, while
        // other exceptions need their bytes decoded as UTF-8.
        toolkit::dialogs().show_error(this, QStringLiteral("Translator"), e.message());
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Translator"), QString::fromUtf8(e.what()));
    }
}

} // namespace eklo::book
