// The PDF viewer's diagram boxes (hover, click, the later page of a diagram, problem covers and
// marks, the diagram window and its previous and next diagram) and its link with a text window.
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/ui.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/diagrams/diagram_viewer_source.h"
#include "eklo_reader/diagrams/lightweight_viewer.h"
#include "eklo_reader/pdf/pdf_viewer.h"
#include "eklo_reader/problems/catalog.h"
#include "eklo_reader/problems/controller.h"
#include "eklo_reader/problems/problem_rules.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace eklo::reader {

namespace {

// The logger is made on the first call and kept, not during static initialisation.
const core::Logger &log() {
    static const auto logger = core::get_logger("eklo.reader.pdf");
    return logger;
}

// First row of the link choice, and the row _refresh_text_links selects when no listed window is
// the linked one.
const QString INDEPENDENT = QStringLiteral("Independent / Незалежно");
// Tag on each canvas item that draw_problem_marks makes, so one delete_items call removes the
// covers and marks and nothing tagged otherwise.
const QString MARKS = QStringLiteral("problem_marks");

// Cross-cast from the widget to its text-window side. It gives null both for a null widget and for
// one that is no PdfTextWindow, so callers can pass linked_text even after that window is gone.
PdfTextWindow *text_side(QWidget *w) { return dynamic_cast<PdfTextWindow *>(w); }

// The link choice's list is built anew each time it is opened.
class LinkChoice : public QComboBox {
public:
    // before_popup must be set: showPopup calls it without a check.
    LinkChoice(QWidget *parent, std::function<void()> before_popup)
        : QComboBox(parent), before_popup_(std::move(before_popup)) {}
    void showPopup() override {
        // Runs before the base class opens the list, so the popup shows the rows the callback has
        // just rebuilt. After it, the user would see the old ones.
        before_popup_();
        QComboBox::showPopup();
    }

private:
    std::function<void()> before_popup_;
};

// The words of text in lines no wider than width pixels of the font.
QString wrapped(const QString &text, const QFont &font, double width) {
    // Greedy filling: a word joins the line while the joined text still fits. Line breaks in the
    // text are kept and runs of spaces shrink to one.
    const QFontMetricsF metrics(font);
    QStringList lines;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        for (const QString &word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            // The check for an empty line lets a word wider than width stand alone on its line,
            // unbroken, instead of leaving an empty line before it.
            if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
                lines << line;
                line = word;
            } else {
                line = longer;
            }
        }
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// The viewer as the diagram window's source: its own book source, the opener's configuration, its
// book and page (counted from 0: a PDF source), its full-board option and navigation.
class PDFViewerWindow::DiagramSource final : public DiagramViewerSource {
public:
    // Holds the viewer by reference, so the source must not be used after the viewer is gone.
    explicit DiagramSource(PDFViewerWindow &viewer) : viewer_(viewer) {}
    ConfigManager *config() const override { return viewer_.config_; }
    BookSource *db_manager() const override { return viewer_.db_manager.get(); }
    bool has_diagram_for_viewer() const override { return true; }
    std::optional<book::Diagram> get_diagram_for_viewer(int dia_id) override {
        return viewer_._get_diagram_for_viewer(dia_id);
    }
    std::optional<int> book_id() const override { return viewer_.book_id; }
    // Counted from 0, unlike the 1-based pages given to the book source; is_pdf_source goes with
    // it.
    std::optional<int> current_page() const override { return viewer_.current_page; }
    bool is_pdf_source() const override { return true; }
    std::optional<QString> content_language() const override {
        // An empty language is passed on as no language at all.
        if (viewer_.content_language.isEmpty()) return std::nullopt;
        return viewer_.content_language;
    }
    std::optional<bool> show_full_board() const override { return viewer_.show_full_board_var.get(); }
    bool has_diagram_navigation() const override { return true; }
    void navigate_diagram_from_viewer(int dia_id, int n_var, int direction) override {
        viewer_._navigate_diagram_from_viewer(dia_id, n_var, direction);
    }
    void set_lightweight_diagram_viewer(DiagramViewerBehavior *viewer) override {
        // Kept in a QPointer, which turns null by itself when the window is deleted.
        viewer_.diagram_viewer = dynamic_cast<QWidget *>(viewer);
    }
    DiagramViewerBehavior *lightweight_diagram_viewer() const override {
        return dynamic_cast<DiagramViewerBehavior *>(viewer_.diagram_viewer.data());
    }
    void viewer_closed(DiagramViewerBehavior *viewer) override {
        // Only the window currently remembered is forgotten. When windows are not reused, an older
        // one may close while a newer one is open, and the newer must stay known.
        if (viewer_.diagram_viewer == dynamic_cast<QWidget *>(viewer)) viewer_.diagram_viewer = nullptr;
    }

private:
    PDFViewerWindow &viewer_;
};

DiagramViewerSource *PDFViewerWindow::_diagram_viewer_source() {
    // Made at first need, then the same source serves each diagram window this viewer opens.
    if (!viewer_source_) viewer_source_ = std::make_shared<DiagramSource>(*this);
    return viewer_source_.get();
}

ConfigManager &PDFViewerWindow::problem_config() {
    // The main window's configuration goes first; the viewer's own is used only without a problem
    // root. With neither there is nothing to return a reference to, hence the throw.
    if (problem_root_) return problem_root_->problem_config();
    if (!config_) throw core::RuntimeError(QStringLiteral("The PDF viewer has no configuration"));
    return *config_;
}

void PDFViewerWindow::refresh_problem_marks() {
    // With a problem root the refresh is handed to it, and this viewer does not redraw here
    // itself. Without one, only this page has marks to draw.
    if (problem_root_) problem_root_->refresh_problem_marks();
    else draw_problem_marks();
}

const ServerAuthClient *PDFViewerWindow::problem_server_client() const {
    return problem_root_ ? problem_root_->problem_server_client() : nullptr;
}

const AuthManager *PDFViewerWindow::problem_auth() const {
    return problem_root_ ? problem_root_->problem_auth() : nullptr;
}

ProblemController *PDFViewerWindow::controller_for() const { return controller_ ? controller_() : nullptr; }

std::optional<book::Diagram> PDFViewerWindow::_get_diagram_for_viewer(int dia_id) {
    if (!db_manager) return std::nullopt;
    auto record = db_manager->get_diagram(dia_id);
    // Without a usable link the plain record is returned, with no range laid over it. The index
    // may date from another page with more links, so it is checked against the present list before
    // use.
    if (!record || !_opened_link || *_opened_link >= page_diagrams.size() || !book_id) return record;
    const qsizetype place = *_opened_link;
    const PageDiagramBox &link = page_diagrams[place];
    // The index can also be in range but point at another diagram; its range must not be laid over
    // this one.
    if (link.diagram_id != dia_id) return record;
    // The same view of a diagram may be linked twice on a page, each link with its own range.
    int occurrence = 0;
    // Counts the equal links before the opened one. With links 5.0, 7.0, 5.0 and the third opened,
    // place is 2 and one earlier link matches, so occurrence is 1: the second 5.0 row.
    for (qsizetype k = 0; k < place; ++k)
        occurrence += page_diagrams[k].diagram_id == dia_id && page_diagrams[k].n_var == link.n_var ? 1 : 0;
    QList<book::PageDiagramLink> rows;
    try {
        rows = db_manager->get_page_diagram_views(*book_id, current_page + 1);
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("Page board bounds unavailable; using diagram dimensions: ") +
                      core::error_text(e));
        // The range is an extra: if it can't be read, the diagram still opens with its own
        // dimensions.
        return record;
    }
    lay_link_range_over(*record, dia_id, link.n_var.value_or(0), occurrence, rows);
    return record;
}

// --- links of the page

void PDFViewerWindow::_load_page_diagrams() {
    // Emptied before anything can fail, so the links of the page shown before can't be clicked on
    // this one. A failed load therefore means a page without links.
    page_diagrams.clear();
    if (!db_manager) return;
    if (!book_id) {
        log().warning(QStringLiteral("No book_id available for loading diagrams"));
        return;
    }
    try {
        page_diagrams = db_manager->get_page_diagrams(*book_id, current_page + 1);
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Error loading page diagrams: ") + core::error_text(e));
        page_diagrams.clear();
    }
    // Needed although draw_problem_marks clears the marks too: a page without links returns before
    // reaching it and would keep the last page's covers.
    if (canvas) canvas->delete_items(MARKS);
    if (page_diagrams.isEmpty()) return;
    log().info(QStringLiteral("Loaded %1 diagrams for page %2").arg(page_diagrams.size()).arg(current_page + 1));
    draw_problem_marks();
}

// The pointer leads into page_diagrams and is good only until that list changes. Where boxes
// overlap, the first in the list wins.
const PageDiagramBox *PDFViewerWindow::_link_at(const QPointF &pos) const {
    for (const PageDiagramBox &link : page_diagrams) {
        // A link lacking a corner can't be hit, though it keeps its place in the list for previous
        // and next.
        if (!link.x0 || !link.y0 || !link.x1 || !link.y1) continue;
        // Boxes are stored unscaled and the point is in canvas pixels. At scale 2 a box from x0 10
        // to x1 50 is hit from 20 to 100, both edges included.
        if (*link.x0 * scale <= pos.x() && pos.x() <= *link.x1 * scale && *link.y0 * scale <= pos.y() &&
            pos.y() <= *link.y1 * scale)
            return &link;
    }
    return nullptr;
}

void PDFViewerWindow::_on_canvas_motion(const QPointF &pos) {
    if (!canvas) return;
    canvas->viewport()->setCursor(_link_at(pos) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void PDFViewerWindow::_on_canvas_click(const QPointF &pos) {
    const PageDiagramBox *hit = _link_at(pos);
    if (!hit) return;
    // Copied out of the list first, because goto_page below may load another page's links and
    // leave hit dangling.
    const int dia_id = hit->diagram_id;
    const int n_var = hit->n_var.value_or(0);
    // Turns the pointer into its index. constData() does not detach the list, so both pointers
    // belong to the same buffer. It is set before anything opens, as _get_diagram_for_viewer takes
    // the board range from this link.
    _opened_link = hit - page_diagrams.constData();
    // Problem mode has the first say: when the controller reports the click handled, no page is
    // turned and no diagram opened here.
    if (ProblemController *controller = controller_for();
        controller && controller->handle_open(this, dia_id, n_var, false))
        return;
    // A later page found for this view makes the click a page link; only without one does the
    // diagram window open.
    if (const auto later = _find_later_page_for_diagram(dia_id, n_var)) {
        log().info(QStringLiteral("Diagram %1 acts as page link: page %2 -> %3")
                       .arg(dia_id)
                       .arg(current_page + 1)
                       .arg(*later));
        goto_page(*later);
        return;
    }
    _open_diagram(dia_id, n_var);
}

std::optional<int> PDFViewerWindow::_find_later_page_for_diagram(int dia_id, int n_var) {
    if (!db_manager) return std::nullopt;
    try {
        return db_manager->find_later_page_for_diagram(book_id, dia_id, current_page + 1, n_var);
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("Could not resolve diagram page link: ") + core::error_text(e));
        // A failed lookup counts as no later page, so the click goes on to open the diagram.
        return std::nullopt;
    }
}

void PDFViewerWindow::_open_diagram(int dia_id, int n_var) {
    try {
        const QString name = QStringLiteral("Diagram %1.%2").arg(dia_id).arg(n_var);
        // Reuse is the default, both without a configuration and without the setting.
        const bool reuse = config_ ? config_->get(QStringLiteral("diagram_viewer.reuse_window"), true).toBool(true)
                                   : true;
        auto *existing = qobject_cast<LightweightDiagramViewerWindow *>(diagram_viewer.data());
        // The remembered window may be of another class or already destroyed but not yet deleted;
        // either way a new one is made.
        if (reuse && existing && !existing->is_destroyed()) {
            existing->reload_diagram(dia_id, n_var, name);
            diagram_viewer = existing;
            return;
        }
        const DiagramViewerFactory make = get_diagram_viewer_class(config_);
        LightweightDiagramViewerWindow *window = make(this, _diagram_viewer_source(), dia_id, n_var, name);
        // From here on diagram_viewer follows the newest window. An older one stays open but is no
        // longer reused.
        diagram_viewer = window;
        window->show();
    } catch (const std::exception &e) {
        // Errors end here in a dialog, so the click and navigation handlers that call this need
        // not catch them.
        log().error(QStringLiteral("Failed to open diagram: ") + core::error_text(e));
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Failed to open diagram:\n") + core::error_text(e));
    }
}

// --- problem covers and marks

void PDFViewerWindow::draw_problem_marks() {
    if (!canvas) return;
    // Old marks go first, so a redraw never doubles them, and each return below leaves the page
    // unmarked.
    canvas->delete_items(MARKS);
    ProblemController *controller = controller_for();
    if (!controller || page_diagrams.isEmpty()) return;
    std::shared_ptr<const BookProblems> book;
    try {
        book = controller->problems(this);
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("Problem marks unavailable: ") + core::error_text(e));
        return;
    }
    if (!book || book->problems.isEmpty()) return;
    for (const PageDiagramBox &link : std::as_const(page_diagrams)) {
        const Problem *problem = book->problem(link.diagram_id);
        if (!problem || !link.x0 || !link.y0 || !link.x1 || !link.y1) continue;
        // Page units times scale give canvas pixels, as in _link_at, so the cover lies exactly
        // over the area that takes the click.
        const QRectF box(QPointF(*link.x0 * scale, *link.y0 * scale), QPointF(*link.x1 * scale, *link.y1 * scale));
        const int n_var = link.n_var.value_or(0);
        // Asked for each view, since one view of a problem may be hidden while another is shown.
        if (controller->answer_hidden(this, link.diagram_id, n_var)) {
            toolkit::ItemStyle cover;
            cover.fill = QColor(QStringLiteral("#9e9e9e"));
            cover.outline = QColor(QStringLiteral("#757575"));
            cover.tags = {MARKS};
            canvas->create_rectangle(box.left(), box.top(), box.right(), box.bottom(), cover);
            toolkit::ItemStyle label;
            label.fill = QColor(Qt::white);
            label.font = QFont(QStringLiteral("Segoe UI"), 9, QFont::Bold);
            label.tags = {MARKS};
            const QString text = QStringLiteral("Answer to problem %1\n(click to show)").arg(problem->number);
            // Leaves 4 pixels on each side: a box 100 wide wraps at 92. A box narrower than 48
            // still wraps at 40, and its text may then reach past the cover.
            canvas->create_text(box.center(), wrapped(text, label.font, std::max(40.0, box.width() - 8)), label);
            // A covered link gets no result mark on top.
            continue;
        }
        // The result is marked on view 0 only, so the other views of the same problem don't repeat
        // it.
        if (n_var != 0) continue;
        const auto status = controller->status(*book, *problem);
        // No status, no mark: the cross is for a status that is not solved, not for a problem
        // without one.
        if (!status) continue;
        const bool solved = is_solved(*status);
        const QColor ink(solved ? QStringLiteral("#2e7d32") : QStringLiteral("#c62828"));
        // The radius follows the zoom down to 7 pixels: 18 at scale 2, but 7 rather than 4.5 at
        // scale 0.5.
        const double r = std::max(7.0, 9 * scale);
        // Moved in by the radius, so the circle touches the box's top and right edges from inside.
        // With right 200, top 100 and r 9 the centre is (191, 109).
        const QPointF centre(box.right() - r, box.top() + r);
        toolkit::ItemStyle ring;
        ring.fill = QColor(Qt::white);
        ring.outline = ink;
        ring.width = 2;
        ring.tags = {MARKS};
        canvas->create_oval(centre.x() - r, centre.y() - r, centre.x() + r, centre.y() + r, ring);
        toolkit::ItemStyle mark;
        mark.fill = ink;
        mark.font = QFont(QStringLiteral("Segoe UI"), std::max(8, int(9 * scale)), QFont::Bold);
        mark.tags = {MARKS};
        // Drawn after the ring, whose white fill would otherwise hide the sign.
        canvas->create_text(centre, solved ? QStringLiteral("✓") : QStringLiteral("✗"), mark);
    }
}

// --- previous and next diagram of the diagram window

void PDFViewerWindow::_navigate_diagram_from_viewer(int dia_id, int n_var, int direction) {
    // Zero counts as backwards, like the negative values.
    const int step = direction > 0 ? 1 : -1;
    for (qsizetype k = 0; k < page_diagrams.size(); ++k) {
        const PageDiagramBox &link = page_diagrams[k];
        // The place is found by diagram and view, so when the same view is linked twice on the
        // page the first one counts.
        if (link.diagram_id != dia_id || link.n_var.value_or(0) != n_var) continue;
        const qsizetype next = k + step;
        if (next >= 0 && next < page_diagrams.size()) {
            // Set before opening, so the record gets the range of this very link, not of the one
            // shown before.
            _opened_link = next;
            _open_diagram(page_diagrams[next].diagram_id, page_diagrams[next].n_var.value_or(0));
            return;
        }
        // The neighbour is off this page, so the search moves to other pages, as it does when the
        // diagram is not on this page at all.
        break;
    }
    if (db_manager && book_id) {
        // The nearer of the two ends: 300 pages with 20 readable stop at 20, and 0 readable pages
        // means no bound.
        const int last = readable_pages > 0 ? std::min(total_pages, readable_pages) : total_pages;
        // Pages count from 1 here. With current_page 4, which is page 5, the search starts at 6
        // going forward and at 4 going back.
        for (int page = current_page + 1 + step; page >= 1 && page <= last; page += step) {
            QList<PageDiagramBox> links;
            try {
                links = db_manager->get_page_diagrams(*book_id, page);
            } catch (const std::exception &e) {
                log().warning(QStringLiteral("Error loading page diagrams: ") + core::error_text(e));
            }
            // Pages without links are passed over, and so is a page whose links could not be read,
            // since its list stays empty.
            if (links.isEmpty()) continue;
            // Going forward enters a page at its first link, going back at its last, so the order
            // runs on unbroken across pages.
            const PageDiagramBox link = step > 0 ? links.first() : links.last();
            goto_page(page);
            // Must follow goto_page: the index refers to page_diagrams of the page just shown, and
            // its size is read here for the last link.
            _opened_link = step > 0 ? 0 : page_diagrams.size() - 1;
            _open_diagram(link.diagram_id, link.n_var.value_or(0));
            return;
        }
    }
    // Reached only when no diagram is left in that direction; the window keeps what it shows.
    toolkit::bell();
}

// --- the text link

void PDFViewerWindow::_build_text_link_row(QWidget *parent, QVBoxLayout *column) {
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Text link / Зв’язок із текстом:"), parent));
    text_link_choice = new LinkChoice(parent, [this] { _refresh_text_links(); });
    // The list takes no keyboard focus, so the viewer's keys are not caught by it after a choice.
    text_link_choice->setFocusPolicy(Qt::NoFocus);
    text_link_choice->setMinimumContentsLength(40);
    text_link_choice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // activated comes only from the user's choice, not from the rows being refilled. The index is
    // valid for _text_links because both are built in the same order; row 0 holds a null window
    // and so ends the link.
    connect(text_link_choice, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= _text_links.size()) return;
        bind_text(_text_links[index].second);
    });
    row->addWidget(text_link_choice);
    row->addStretch(1);
    column->addLayout(row);
    _refresh_text_links();
}

void PDFViewerWindow::_refresh_text_links() {
    _text_links.clear();
    _text_links.append({INDEPENDENT, nullptr});
    QString current = INDEPENDENT;
    const QList<QWidget *> windows = text_windows_ ? text_windows_() : QList<QWidget *>();
    for (qsizetype i = 0; i < windows.size(); ++i) {
        PdfTextWindow *text = text_side(windows[i]);
        // Only windows on this viewer's book are offered. Both ids are optional, and two missing
        // ids count as equal.
        if (!text || text->text_book_id() != book_id) continue;
        // Numbered by place among all text windows, so numbers may skip: if the second of three
        // shows another book, the rows read Text 1 and Text 3. The number also keeps labels
        // distinct when titles are the same, which the selection by text below relies on.
        const QString label = QStringLiteral("Text %1 — %2").arg(i + 1).arg(text->text_title());
        _text_links.append({label, windows[i]});
        if (linked_text == windows[i]) current = label;
    }
    if (!text_link_choice) return;
    // Clearing and refilling changes the current row; listeners must not take that for a choice.
    const QSignalBlocker quiet(text_link_choice);
    text_link_choice->clear();
    for (const auto &[label, window] : std::as_const(_text_links)) text_link_choice->addItem(label);
    text_link_choice->setCurrentText(current);
}

void PDFViewerWindow::bind_text(QWidget *window) {
    // Switching sync below runs the text window's own handler, which may come back here; the
    // nested call must not change a link half made.
    if (_binding) return;
    PdfTextWindow *text = text_side(window);
    // Null passes, as it means unlinking. Any other widget must be a text window on the same book,
    // or the present link stays.
    if (window && (!text || text->text_book_id() != book_id)) return;
    _binding = true;
    try {
        QWidget *previous = linked_text;
        if (PdfTextWindow *old = text_side(previous); old && previous != window) {
            // The old window may meanwhile refer to another viewer, and that reference is not ours
            // to clear. Its sync is switched off either way.
            if (old->text_pdf_viewer() == this) old->set_text_pdf_viewer(nullptr);
            old->set_text_sync(false);
        }
        // Set before the list is refreshed, which selects the row of linked_text.
        linked_text = window;
        if (text) {
            text->set_text_pdf_viewer(this);
            text->set_text_sync(true);
        }
        _refresh_text_links();
        // On linking, the viewer moves to the text's page and not the other way round; a text
        // without a page gives page 1.
        if (text) goto_page(text->text_page().value_or(1));
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Could not link the text window: ") + core::error_text(e));
    }
    // Reached after an exception too, since it is caught above. Left true, the flag would block
    // each later link.
    _binding = false;
}

void PDFViewerWindow::_follow_linked_text() {
    PdfTextWindow *text = text_side(linked_text);
    // The window may have changed its book or had its sync switched off since it was linked, so
    // both are checked after each render.
    if (!text || text->text_book_id() != book_id || !text->text_sync()) return;
    const int page = current_page + 1;
    // Stops the echo: if moving the text moves the viewer back to the same page, the pages are
    // equal and nothing more is sent.
    if (text->text_page() == page) return;
    log().info(QStringLiteral("Syncing text window to PDF page %1").arg(page));
    text->text_goto_page(page);
}

} // namespace eklo::reader
