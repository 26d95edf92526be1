/*
 * Lets a BookViewer feed the reader's diagram windows, inline boards and photo windows, through
 * three hooks that install_reader_diagram_window fills. A diagram request reaches
 * open_reader_window, which reuses the window it is handed or makes one around the viewer's
 * BookViewerDiagramSource. The source keeps no data of its own: settings, records and the pointers
 * to open windows stay in the main window. Inline boards find the same source through their text
 * window's parent. Photos bypass it and share one set of PDF page images between calls.
 */
#include "apps/eklo_book_editor/reader_diagram_window.h"

#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_reader/diagrams/diagram_viewer_source.h"
#include "eklo_reader/diagrams/inline_page.h"
#include "eklo_reader/diagrams/lightweight_viewer.h"
#include "eklo_reader/pdf/photo_window.h"

#include <QJsonValue>

namespace eklo::book {

// The main window as the diagram window's source: flat-key settings of the editor's store, the
// record from the book database, the full-board option; no diagram navigation (the bell).
// A child of the main window, which deletes its diagram windows before its children go.
class BookViewerDiagramSource final : public QObject, public reader::DiagramViewerSource {
public:
    explicit BookViewerDiagramSource(BookViewer &window) : QObject(&window), window_(window) {}

    bool has_settings() const override { return true; }
    QVariant setting(const QString &key, const QVariant &fallback) const override {
        const QJsonValue value = window_.settings_manager->get(key);
        // A stored null counts as missing, so the caller's fallback covers both cases.
        return value.isUndefined() || value.isNull() ? fallback : value.toVariant();
    }
    void set_setting(const QString &key, const QVariant &value) override {
        window_.settings_manager->set(key, QJsonValue::fromVariant(value));
    }
    bool has_diagram_for_viewer() const override { return true; }
    std::optional<Diagram> get_diagram_for_viewer(int dia_id) override {
        const std::optional<QVariantMap> record = window_._get_diagram_for_viewer(dia_id);
        return record ? std::optional<Diagram>(Diagram::from_json(*record)) : std::nullopt;
    }
    std::optional<int> book_id() const override {
        // No open book gives nullopt, not 0; the 64-bit id is narrowed to the int of the reader's
        // interface.
        return window_.book_id ? std::optional<int>(int(*window_.book_id)) : std::nullopt;
    }
    std::optional<int> current_page() const override { return window_.current_page_index; }
    bool is_pdf_source() const override { return true; }
    std::optional<bool> show_full_board() const override { return window_.show_full_board_var.get(); }
    void set_lightweight_diagram_viewer(reader::DiagramViewerBehavior *viewer) override {
        // The behavior interface is not itself a QWidget, so this is a cross-cast to the window's
        // other base; a null viewer clears the pointer.
        window_._lightweight_diagram_viewer = dynamic_cast<QWidget *>(viewer);
    }
    reader::DiagramViewerBehavior *lightweight_diagram_viewer() const override {
        return dynamic_cast<reader::DiagramViewerBehavior *>(window_._lightweight_diagram_viewer.data());
    }
    void viewer_closed(reader::DiagramViewerBehavior *viewer) override {
        auto *widget = dynamic_cast<QWidget *>(viewer);
        // Each pointer is cleared only if it still names the closing window. If window A closes
        // after B has taken its place, B stays registered.
        if (window_._lightweight_diagram_viewer == widget) window_._lightweight_diagram_viewer = nullptr;
        if (window_.diagram_viewer == widget) window_.diagram_viewer = nullptr;
    }

private:
    BookViewer &window_;
};

namespace {

BookViewerDiagramSource *source_of(BookViewer &viewer) {
    // Looks among the viewer's children first, so repeated calls share one source instead of
    // adding one per diagram. The class has no Q_OBJECT, hence dynamic_cast and not qobject_cast.
    // The parent set in the constructor owns the new source.
    for (QObject *child : viewer.children()) {
        if (auto *source = dynamic_cast<BookViewerDiagramSource *>(child)) return source;
    }
    return new BookViewerDiagramSource(viewer);
}

// Returns the window now showing the diagram, which may differ from open_window. Null, another
// widget type or a destroyed window skips the reload and leads straight to a new window.
QWidget *open_reader_window(BookViewer &viewer, QWidget *open_window, qint64 dia_id, int n_var, const QString &name) {
    if (auto *window = qobject_cast<reader::LightweightDiagramViewerWindow *>(open_window);
        window && !window->is_destroyed()) {
        try {
            window->reload_diagram(int(dia_id), n_var, name);
            return window;
        } catch (const std::exception &) {
            // A window that cannot reload gives way to a new one.
            window->close();
        }
    }
    const reader::DiagramViewerFactory make = reader::get_diagram_viewer_class();
    reader::LightweightDiagramViewerWindow *window = make(&viewer, source_of(viewer), int(dia_id), n_var, name);
    window->show();
    return window;
}

// The text window's inline boards are the reader's, reading their diagrams through the main
// window; their windows are the reader's diagram windows.
class ReaderInlineBoards final : public InlineBoardMaker {
public:
    std::optional<Diagram> record(BookTextWindow &window, int dia_id) override {
        BookViewer *viewer = viewer_of(window);
        return viewer ? reader::inline_diagram_record(source_of(*viewer), dia_id) : std::nullopt;
    }
    inline_page::InlineBoard *make_board(BookTextWindow &window, QWidget *card, const Diagram &record,
                                         const PageDiagram &diagram, const QString &language,
                                         std::function<void()> open_window) override {
        // Without a BookViewer as direct parent there is no source to read from, so no board is
        // made; record() answers nullopt in the same case.
        BookViewer *viewer = viewer_of(window);
        if (!viewer) return nullptr;
        return reader::make_inline_board(card, source_of(*viewer), record, diagram, language, std::move(open_window));
    }
    void open_window(BookTextWindow &, QWidget *over, const Diagram &record, const PageDiagram &diagram,
                     const QString &language, std::optional<int> move) override {
        // Needs no main window: the record was already read and is passed in.
        reader::open_inline_board_window(over, record, diagram, language, move);
    }

private:
    static BookViewer *viewer_of(BookTextWindow &window) { return qobject_cast<BookViewer *>(window.parentWidget()); }
};

// The photo source stays open while the photos come from the same PDF; another PDF closes it.
void open_photo(QWidget *top, const QString &pdf_path, const std::optional<QString> &password, int page,
                const markup::PictureToken &photo) {
    // Static, so it outlasts each call; every PhotoWindow gets a share. For photos from a.pdf,
    // a.pdf, b.pdf, the second call reuses the images and the third closes them and opens b.pdf.
    // The password matters only when images are created.
    static std::shared_ptr<reader::PageImages> images;
    if (!images || images->path != pdf_path) {
        if (images) images->close();
        images = std::make_shared<reader::PageImages>(pdf_path, password);
    }
    auto *window = new reader::PhotoWindow(top, images, page, photo, photo.caption);
    window->show();
}

} // namespace

// main calls this before launch_book_editor, so the hooks are in place when the first window
// appears.
void install_reader_diagram_window() {
    BookViewer::diagram_window_opener() = &open_reader_window;
    install_photo_opener(&open_photo);
    install_inline_boards(std::make_shared<ReaderInlineBoards>());
}

} // namespace eklo::book
