/*
 * Lends the main window's text rendering, problem controller and diagram records to the inline
 * diagram page. Markup goes through a RenderContext: each step points the window's _render_context
 * at that context, runs one window operation and puts the old pointer back. Fonts, diagram layout,
 * book id and page number are copied at construction, and the presentation, diagram records and
 * link rows are kept after their first read, so an owner serves the book and page it was built
 * for. A failed read of the presentation or the link rows is logged and the page goes on without
 * them, while a diagram without SGF raises ValueError.
 */
#include "eklo_reader/ui/inline_text.h"

#include "eklo_book/db/connection.h"
#include "eklo_book/styles/presentation.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/tagged_text.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/data/book_source.h"
#include "eklo_reader/data/database_manager.h"
#include "eklo_reader/problems/catalog.h"
#include "eklo_reader/problems/controller.h"
#include "eklo_reader/ui/main_window.h"
#include "eklo_reader/ui/reader_config.h"

#include <QMenu>

namespace eklo::reader {
namespace {

// Built on the first call, so it does not depend on the order in which static objects of different
// files are initialised.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.reader.ui.inline_text"));
    return logger;
}

// Name of the dynamic property that marks a widget whose context menu is already connected.
const char *const MENU_BOUND = "eklo_inline_menu";

} // namespace

book::Diagram diagram_for_link_occurrence(book::Diagram record, const QList<PageDiagram> &links, qsizetype place,
                                          const QList<book::PageDiagramLink> &rows) {
    // A place outside the list leaves the record with its own range; the SGF check below still
    // applies.
    if (place >= 0 && place < links.size()) {
        const PageDiagram &link = links[place];
        int occurrence = 0;
        // For links (7, 1), (8, 1), (7, 1) as diagram and view, place 2 matches only k = 0, so
        // occurrence is 1: the second row of that link, counted from 0.
        for (qsizetype k = 0; k < place; ++k)
            occurrence += links[k].dia_id == link.dia_id && links[k].n_var == link.n_var ? 1 : 0;
        lay_link_range_over(record, link.dia_id, link.n_var, occurrence, rows);
    }
    // An empty record, which inline_diagram_data keeps for a diagram that was not found, ends
    // here.
    if (record.sgf.isEmpty()) throw core::ValueError(QStringLiteral("SGF is missing"));
    return record;
}

// ---------------------------------------------------------------- the render target

RenderContext::RenderContext(ReaderWindowUI &window_, toolkit::TaggedText &widget, QList<QPointer<QWidget>> &markers)
    : window(window_), text_widget(widget), embedded_marker_widgets(markers),
      layout(int(window_._diagram_items.size())) {
    // The diagram count was fixed in the initialiser above, so token numbers are judged by the
    // size the window's list had when this context was made.
    layout.inline_images = inline_images;
}

namespace {
// The window's rendering operations write into the context while one runs.
class Redirect {
public:
    // previous_ takes the old pointer before the body overwrites the slot; nested redirects
    // therefore unwind in reverse order.
    Redirect(RenderContext *context, RenderContext *&slot) : slot_(slot), previous_(slot) { slot_ = context; }
    // Runs on an exception too, so a failed operation does not leave the window pointing at a
    // context that is gone.
    ~Redirect() { slot_ = previous_; }
    Redirect(const Redirect &) = delete;
    Redirect &operator=(const Redirect &) = delete;

private:
    RenderContext *&slot_;
    RenderContext *previous_;
};
} // namespace

void RenderContext::_insert_text_with_tokens(const QString &text) {
    Redirect redirect(this, window._render_context);
    window._insert_text_with_tokens(text);
}

void RenderContext::_apply_markdown_headings() {
    Redirect redirect(this, window._render_context);
    window._apply_markdown_headings();
}

void RenderContext::render() {
    // The layout must be complete by now: render hands over what the earlier passes built and adds
    // nothing to it.
    Redirect redirect(this, window._render_context);
    window._render_layout(layout);
}

// ---------------------------------------------------------------- stores

class ReaderInlineText::ConfigStore final : public InlineSettingsStore {
public:
    // Holds a reference, so reads see the live config, writes change the window's own settings,
    // and the config must outlive this store.
    explicit ConfigStore(ConfigManager &config) : config_(config) {}
    QJsonValue get(const QString &key, const QJsonValue &fallback) const override { return config_.get(key, fallback); }
    void set(const QString &key, const QJsonValue &value) override { config_.set(key, value); }
    void save() override { config_.save(); }

private:
    ConfigManager &config_;
};

class ReaderInlineText::PresentationStore final : public InlineSettingsStore {
public:
    explicit PresentationStore(QVariantMap data) : settings_(std::move(data)) {}
    QJsonValue get(const QString &key, const QJsonValue &fallback) const override {
        const QVariant value = settings_.get(key);
        // Only a key without a value gives the fallback; a stored false or 0 is a valid QVariant
        // and is returned as it is.
        return value.isValid() ? QJsonValue::fromVariant(value) : fallback;
    }
    // Writes are dropped, in line with PLACEMENT_EDITABLE being false.
    void set(const QString &, const QJsonValue &) override {}

private:
    book::PresentationSettings settings_;
};

// ---------------------------------------------------------------- the owner

ReaderInlineText::ReaderInlineText(ReaderWindowUI &window_, QObject *parent)
    : QObject(parent), window(window_), config_store_(std::make_unique<ConfigStore>(window_.config())),
      book_id_(window_.book_id), current_page_(window_.current_page) {
    // These values are copied once: a later config change reaches only owners built after it,
    // whereas settings_manager() reads through to the current config.
    const ConfigManager &config = window.config();
    diagram_layout_ = config_string(config, "reader.diagram_layout", "book");
    font_family_ = config_string(config, "reader.font_family", "Segoe UI");
    font_size_ = config_int(config, "reader.font_size", 11);
}

// Defined here because the unique_ptr members need the complete ConfigStore and PresentationStore
// to delete them, and both classes are complete only in this file.
ReaderInlineText::~ReaderInlineText() = default;

InlineSettingsStore *ReaderInlineText::settings_manager() { return config_store_.get(); }
// Null when the book has no presentation or it could not be read, even though
// has_book_presentation() is true. The store stays owned by this object.
const InlineSettingsStore *ReaderInlineText::book_presentation() const {
    _load_presentation();
    return presentation_.get();
}
DiagramViewerSource *ReaderInlineText::viewer() { return window._diagram_viewer_source(); }
toolkit::BoolVar *ReaderInlineText::diagram_coordinates() { return &window.diagram_coordinates; }

void ReaderInlineText::_load_presentation() const {
    if (presentation_read_) return;
    // Set before the attempt, so a missing or unreadable presentation is looked for once and not
    // again at each call.
    presentation_read_ = true;
    // Only a bookshelf file carries a presentation; a database profile or the server has none.
    auto *file = dynamic_cast<DatabaseManager *>(window.db_manager.get());
    if (!file || !file->db_path || !book_id_) return;
    try {
        // A connection of its own serves this single read; it is closed on both paths below, and
        // the inner catch passes the error on to the outer one, which only logs it.
        const book::ConnectionPtr connection = book::Connection::open_sqlite(*file->db_path, {5.0, true, false});
        QVariantMap data;
        try {
            data = book::read_presentation(connection, *book_id_);
        } catch (...) {
            connection->close();
            throw;
        }
        connection->close();
        // An empty map leaves presentation_ null, the same result as a book without a
        // presentation.
        if (!data.isEmpty()) presentation_ = std::make_unique<PresentationStore>(std::move(data));
    } catch (const std::exception &e) {
        log().debug(QStringLiteral("No book presentation: ") + core::error_text(e));
    }
}

// Copies the window's tag styles first and sets the emphasis and heading tags afterwards, so that
// this owner's font has the last word for those names.
void ReaderInlineText::configure_markup_tags(toolkit::TaggedText &widget) {
    for (const QString &name : window.text_widget->tag_names()) {
        // The selection tag is left out, so the widget keeps its own selection look.
        if (name == QLatin1String("sel")) continue;
        if (const std::optional<toolkit::TagStyle> style = window.text_widget->tag_style(name))
            widget.tag_configure(name, *style);
    }
    auto font_tag = [&](const QString &name, double grow, bool bold, bool italic) {
        toolkit::TagStyle style;
        style.family = font_family_;
        style.size = font_size_ + grow;
        style.bold = bold;
        style.italic = italic;
        widget.tag_configure(name, style);
    };
    // With font_size_ 11 the emphasis tags stay at 11, while h1, h2 and h3 become 16, 14 and 13.
    font_tag(QStringLiteral("markup_bold"), 0, true, false);
    font_tag(QStringLiteral("markup_italic"), 0, false, true);
    font_tag(QStringLiteral("markup_bold_italic"), 0, true, true);
    font_tag(QStringLiteral("h1"), 5, true, false);
    font_tag(QStringLiteral("h2"), 3, true, false);
    font_tag(QStringLiteral("h3"), 2, true, false);
}

void ReaderInlineText::insert_markup_to_widget(toolkit::TaggedText &widget, const QString &text,
                                               const QList<PageDiagram> &) {
    RenderContext context(window, widget, embedded_marker_widgets_);
    // The order matters: the heading pass edits runs that the token pass has laid out, and render
    // writes the outcome to the widget, so a pass run after it would not show.
    context._insert_text_with_tokens(text);
    context._apply_markdown_headings();
    context.render();
    // A widget may be filled several times; without this check each filling would connect the
    // signal again and one right click would open several menus.
    if (widget.property(MENU_BOUND).toBool()) return;
    widget.setProperty(MENU_BOUND, true);
    widget.setContextMenuPolicy(Qt::CustomContextMenu);
    // The lambdas hold a QPointer, which turns null when the widget is destroyed. With this object
    // as the receiver, the connection also ends when the owner goes.
    QPointer<toolkit::TaggedText> target(&widget);
    connect(&widget, &QWidget::customContextMenuRequested, this, [this, target](const QPoint &pos) {
        if (!target) return;
        QMenu menu(target);
        menu.addAction(QStringLiteral("Copy / Копіювати"), target, [target] { target->copy(); });
        menu.addAction(QStringLiteral("Report an error… / Повідомити про помилку…"), this,
                       [this, target] { _report_error(*target); });
        menu.exec(target->mapToGlobal(pos));
    });
}

void ReaderInlineText::_report_error(toolkit::TaggedText &widget) {
    window._report_inline_text_error(&widget, widget.selected_text());
}

void ReaderInlineText::open_diagram(const PageDiagram &diagram, int index) {
    // As the page's own diagram buttons do: the list shows the diagram, then it opens.
    window._opening_place = index;
    // The place is stored before the call because the button handler gets only the diagram, and
    // one diagram can be linked at several places on a page.
    window._open_diagram_from_button(diagram);
}

std::optional<QString> ReaderInlineText::problem_state(const PageDiagram &diagram) {
    if (!window.db_manager || !window.book_id) return std::nullopt;
    ProblemController &controller = window._controller();
    const std::shared_ptr<const BookProblems> problems = controller.problems(&window);
    // "problem" wins over "hidden" when both hold. Without a catalogue the hidden check still
    // runs, and nullopt means neither applies.
    if (problems && problems->is_problem_link(diagram.dia_id, diagram.n_var)) return QStringLiteral("problem");
    if (controller.answer_hidden(&window, diagram.dia_id, diagram.n_var)) return QStringLiteral("hidden");
    return std::nullopt;
}

void ReaderInlineText::solve_problem(const PageDiagram &diagram) {
    if (!window.db_manager || !window.book_id) return;
    ProblemController &controller = window._controller();
    // The shared_ptr is held until the end of the method, since problem is a raw pointer obtained
    // from the catalogue.
    const std::shared_ptr<const BookProblems> problems = controller.problems(&window);
    const Problem *problem = problems ? problems->problem(diagram.dia_id) : nullptr;
    if (!problem) return;
    // An error from the solver ends here as a log entry and a message box and does not reach the
    // caller.
    try {
        controller.open_solver(&window, problems, *problem, std::nullopt);
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Cannot open the solver: ") + core::error_text(e));
        window._error_box(QStringLiteral("Error"), QStringLiteral("Failed to open diagram:\n") + core::error_text(e));
    }
}

bool ReaderInlineText::reveal_answer(const PageDiagram &diagram) {
    if (!window.db_manager || !window.book_id) return false;
    ProblemController &controller = window._controller();
    const std::shared_ptr<const BookProblems> problems = controller.problems(&window);
    const Problem *problem = problems ? problems->problem(diagram.dia_id) : nullptr;
    // Unlike solve_problem, a null problem is passed on, and reveal's answer becomes the result.
    return controller.reveal(&window, problem);
}

// index counts from 0 in the window's current diagram list, while records and link rows come from
// this owner's caches.
book::Diagram ReaderInlineText::inline_diagram_data(int index) {
    const QList<PageDiagram> &links = window._diagram_items;
    if (index < 0 || index >= links.size()) throw core::ValueError(QStringLiteral("SGF is missing"));
    const PageDiagram &link = links[index];
    auto found = data_.find(link.dia_id);
    if (found == data_.end()) {
        std::optional<book::Diagram> record = window.db_manager ? window.db_manager->get_diagram(link.dia_id)
                                                                : std::nullopt;
        // A diagram that was not found is kept as an empty record, so the database is not asked
        // again and each request raises the missing SGF error.
        found = data_.emplace(link.dia_id, record.value_or(book::Diagram())).first;
    }
    if (!bounds_) {
        // Set to an empty list before the query: if it fails, later calls find bounds_ filled, do
        // not repeat it and do not log the warning again.
        bounds_ = QList<book::PageDiagramLink>();
        if (window.db_manager && book_id_ && current_page_) {
            try {
                bounds_ = window.db_manager->get_page_diagram_views(*book_id_, *current_page_);
            } catch (const std::exception &) {
                log().warning(QStringLiteral("Page board bounds unavailable; using diagram dimensions"));
            }
        }
    }
    // The record is passed by value, so the range is laid over a copy. The cached one stays
    // unchanged for another occurrence of the same diagram with a different range.
    return diagram_for_link_occurrence(found->second, links, index, *bounds_);
}

} // namespace eklo::reader
