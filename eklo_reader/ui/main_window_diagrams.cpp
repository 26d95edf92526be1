// Opening the page's diagrams in the diagram window, the record the window shows, and walking
// through the book's diagrams from the window's previous and next buttons.
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/ui.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/core/reader_app.h"
#include "eklo_reader/diagrams/lightweight_viewer.h"
#include "eklo_reader/problems/controller.h"
#include "eklo_reader/ui/inline_text.h"
#include "eklo_reader/ui/main_window.h"

#include <QComboBox>

#include <utility>

namespace eklo::reader {

namespace {

// Opens a page's diagrams in the diagram window, supplies the record that window shows and steps
// through the book's diagrams on its behalf. _open_diagram offers the diagram to the problem
// controller first and goes on to _open_diagram_window if it is not taken there. That method notes
// the diagram and its place on the page before it loads the viewer, because the viewer's request
// for the record comes back through DiagramSource to _get_diagram_for_viewer, which relies on
// both. Navigation picks the neighbouring place, leaves it in _opening_place and then opens the
// diagram by the same path.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.reader.ui.diagrams"));
    return logger;
}

LightweightDiagramViewerWindow *viewer_window(QWidget *w) { return qobject_cast<LightweightDiagramViewerWindow *>(w); }

} // namespace

// The reading window as the diagram viewer's source. The window owns it; viewers only use it
// while the window lives.
class ReaderWindowUI::DiagramSource final : public DiagramViewerSource {
public:
    explicit DiagramSource(ReaderWindowUI &window) : window_(window) {}

    ConfigManager *config() const override { return &window_.config(); }
    bool has_diagram_for_viewer() const override { return true; }
    std::optional<book::Diagram> get_diagram_for_viewer(int dia_id) override {
        return window_._get_diagram_for_viewer(dia_id);
    }
    BookSource *db_manager() const override { return window_.db_manager.get(); }
    std::optional<int> book_id() const override { return window_.book_id; }
    std::optional<int> current_page() const override { return window_.current_page; }
    std::optional<QString> content_language() const override {
        // An empty language is handed on as no value, so the viewer does not take it for a
        // language code.
        if (window_.content_language.isEmpty()) return std::nullopt;
        return window_.content_language;
    }
    std::optional<bool> show_full_board() const override { return window_.show_full_board_var.get(); }
    bool has_diagram_navigation() const override { return true; }
    void navigate_diagram_from_viewer(int dia_id, int n_var, int direction) override {
        window_._navigate_diagram_from_viewer(dia_id, n_var, direction);
    }
    void set_lightweight_diagram_viewer(DiagramViewerBehavior *viewer) override {
        // dynamic_cast crosses from the viewer interface to the widget side of the same object. A
        // null viewer gives null and so clears the pointer.
        window_._lightweight_diagram_viewer = dynamic_cast<QWidget *>(viewer);
    }
    DiagramViewerBehavior *lightweight_diagram_viewer() const override {
        return dynamic_cast<DiagramViewerBehavior *>(window_._lightweight_diagram_viewer.data());
    }
    // Each pointer is cleared only if it still holds the viewer that closed. If a newer window has
    // taken its place, the late closing of the old one leaves the newer one registered.
    void viewer_closed(DiagramViewerBehavior *viewer) override {
        auto *widget = dynamic_cast<QWidget *>(viewer);
        if (window_._lightweight_diagram_viewer == widget) window_._lightweight_diagram_viewer = nullptr;
        if (window_.diagram_viewer == widget) window_.diagram_viewer = nullptr;
    }

private:
    ReaderWindowUI &window_;
};

// Built on first use and then shared by later viewers. The object stays with viewer_source_, so
// the caller must not delete it.
DiagramViewerSource *ReaderWindowUI::_diagram_viewer_source() {
    if (!viewer_source_) viewer_source_ = std::make_shared<DiagramSource>(*this);
    return viewer_source_.get();
}

void ReaderWindowUI::_open_diagram(const PageDiagram &diagram, bool automatic) {
    if (diagram.dia_id <= 0) {
        log().warning(QStringLiteral("Diagram without an id: ") + diagram.display_label());
        return;
    }
    // A problem position opens the solver, a covered answer asks first.
    if (db_manager && book_id && _controller().handle_open(this, diagram.dia_id, diagram.n_var, automatic)) {
        // The place was meant for a diagram window that is not opened now. Left set, it could be
        // taken up by a later opening.
        _opening_place.reset();
        return;
    }
    _open_diagram_window(diagram);
}

void ReaderWindowUI::_open_diagram_window(const PageDiagram &diagram) {
    // Read and cleared in one step, so the place serves a single opening even if something below
    // throws.
    const std::optional<qsizetype> opening = std::exchange(_opening_place, std::nullopt);
    try {
        _viewer_diagram_selection = diagram;
        // A page may hold equal entries, and indexOf finds only the first. With equal entries at 1
        // and 4 and an opening place of 4, the result is 4; without that hint it is 1. The hint
        // counts only if it is in range and the entry there equals the diagram. A diagram that is
        // not in the list gets -1.
        _viewer_diagram_place = opening && *opening >= 0 && *opening < _diagram_items.size() &&
                                        _diagram_items[*opening] == diagram
                                    ? *opening
                                    : _diagram_items.indexOf(diagram);
        const QString label = diagram.display_label();
        QPointer<QWidget> existing = diagram_viewer ? diagram_viewer : _lightweight_diagram_viewer;
        LightweightDiagramViewerWindow *viewer = viewer_window(existing);
        // Read at each opening, so a changed option applies from the next diagram on. With reuse
        // off a new window is made and diagram_viewer moves to it, while the earlier window is not
        // closed here.
        const bool reuse = config().get(QStringLiteral("diagram_viewer.reuse_window"), true).toBool(true);
        if (reuse && viewer && !viewer->is_destroyed()) {
            viewer->reload_diagram(diagram.dia_id, diagram.n_var, label);
            diagram_viewer = viewer;
        } else {
            const DiagramViewerFactory make = get_diagram_viewer_class(&config());
            viewer = make(this, _diagram_viewer_source(), diagram.dia_id, diagram.n_var, label);
            viewer->show();
            diagram_viewer = viewer;
        }
        status_var.set(QStringLiteral("Diagram: ") + label);
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Failed to open diagram: ") + core::error_text(e));
        _error_box(QStringLiteral("Error"), QStringLiteral("Failed to open diagram:\n") + core::error_text(e));
        status_var.set(QStringLiteral("Error opening diagram"));
    }
}

std::optional<book::Diagram> ReaderWindowUI::_get_diagram_for_viewer(int dia_id) {
    if (!db_manager) return std::nullopt;
    // The noted place is trusted only while the id matches and the list still holds the same entry
    // there, since _diagram_items changes with the page. Otherwise the place is -1 and the plain
    // record is returned.
    const qsizetype place = _viewer_diagram_selection && _viewer_diagram_selection->dia_id == dia_id &&
                                    _viewer_diagram_place >= 0 && _viewer_diagram_place < _diagram_items.size() &&
                                    _diagram_items[_viewer_diagram_place] == *_viewer_diagram_selection
                                ? _viewer_diagram_place
                                : -1;
    if (place < 0 || !book_id || !current_page) return db_manager->get_diagram(dia_id);
    // Opened from this page: the range of that occurrence of the link on the page is laid over the
    // record, as the inline page shows it.
    return ReaderInlineText(*this).inline_diagram_data(int(place));
}

void ReaderWindowUI::_navigate_diagram_from_viewer(int dia_id, int n_var, int direction) {
    if (!db_manager || !book_id || !current_page) return;
    // Zero counts as forward, so step is always 1 or -1 and the page loop below cannot stand
    // still.
    const int step = direction < 0 ? -1 : 1;
    auto open_place = [this](qsizetype place) {
        // The same number indexes the combo box and _diagram_items, so the two must keep the same
        // order.
        diagram_combo->setCurrentIndex(int(place));
        diagram_var.set(diagram_combo->currentText());
        // Must be set before _open_diagram, which uses it up or drops it; it tells equal entries
        // on the page apart.
        _opening_place = place;
        // A copy, so the comparison after the opening stays valid even if the opening changes the
        // list.
        const PageDiagram diagram = _diagram_items[place];
        _open_diagram(diagram);
        // One that opened elsewhere (a problem position opens the solver) leaves no diagram window
        // behind that still shows the diagram the user stepped away from.
        LightweightDiagramViewerWindow *viewer = viewer_window(diagram_viewer ? diagram_viewer
                                                                              : _lightweight_diagram_viewer);
        if (viewer && !viewer->is_destroyed() && (viewer->dia_id != diagram.dia_id || viewer->n_var != diagram.n_var))
            viewer->close();
    };
    for (qsizetype k = 0; k < _diagram_items.size(); ++k) {
        if (_diagram_items[k].dia_id != dia_id || _diagram_items[k].n_var != n_var) continue;
        const qsizetype next = k + step;
        // At the edge of the page the search moves on to other pages. With five diagrams and k at
        // 4, a step forward gives 5, which is out of range. A diagram that is not on this page
        // also ends up in the page search.
        if (next >= 0 && next < _diagram_items.size()) {
            open_place(next);
            return;
        }
        break;
    }
    // With the number of pages unknown (0), the current page counts as the last: a step forward
    // then finds no page to try, while a step back still goes down to page 1.
    const int last_page = std::max(1, total_pages > 0 ? total_pages : *current_page);
    for (int page = *current_page + step; page >= 1 && page <= last_page; page += step) {
        const QList<PageDiagramBox> links = db_manager->get_page_diagrams(*book_id, page);
        if (links.isEmpty()) continue;
        // Going forward enters a page at its first diagram, going back at its last, so the order
        // of reading is kept.
        const PageDiagramBox &link = step > 0 ? links.first() : links.last();
        // The page has to be changed before the search below, which looks for the link in the new
        // page's _diagram_items.
        _goto_page(page);
        // A link without n_var is treated as 0, so that it can be compared with the page's
        // entries.
        const PageDiagram wanted{link.diagram_id, link.n_var.value_or(0), std::nullopt};
        for (qsizetype k = 0; k < _diagram_items.size(); ++k) {
            if (_diagram_items[k].dia_id == wanted.dia_id && _diagram_items[k].n_var == wanted.n_var) {
                open_place(k);
                break;
            }
        }
        return;
    }
    // Reached when no page in that direction has a diagram; the page and the diagram shown stay as
    // they were.
    status_var.set(QStringLiteral("This is the %1 diagram in the available book").arg(step > 0 ? "last" : "first"));
    if (diagram_viewer) toolkit::bell();
}

} // namespace eklo::reader
