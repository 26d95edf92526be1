// The generator window as the material page preparation sees it, and the cleaning's use of it.
#include "eklo_book/editor/profiles/diagram_profile_store.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/editor/wud_text/book_material_structure.h"
#include "eklo_book/editor/wud_text/material_clean_queue.h"
#include "eklo_book/editor/wud_text/material_headings.h"
#include "eklo_book/generator/material_options.h"
#include "eklo_book/generator/wud_book_generator_window.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"

namespace eklo::book::generator {

namespace {

namespace mh = editor::material_headings;

// One page of a PDF opened for the call, with its reader.
class OpenedPage : public editor::wud_text::ExtractionPage {
public:
    // Callers count pages from 1 and the PDF reader from 0, so page 1 opens index 0.
    OpenedPage(const QString &path, int page) : reader_(path), page_(reader_, page - 1) {}
    int number() const override { return page_.number(); }
    QSizeF size() const override { return page_.size(); }
    std::optional<editor::PdfPageDict> dict() const override { return page_.dict(); }
    QString plain_text() const override { return page_.plain_text(); }
    QImage render(double scale, const QRectF &clip) const override { return page_.render(scale, clip); }
    QList<QRectF> pictures() const override { return page_.pictures(); }
    QList<editor::PdfDrawing> drawings() const override { return page_.drawings(); }

private:
    // Must stay declared before page_: members are constructed in declaration order and destroyed
    // in reverse, so the document is open before the page is built from it and is closed after it.
    editor::PdfDictReader reader_;
    editor::wud_text::MuPdfExtractionPage page_;
};

} // namespace

// Hands the window's data to the page preparation as callbacks. The book, settings, PDF path and
// templates are fixed at this call, while the active range and exclusion boxes are read from the
// window each time. The owner must therefore not outlive the window, and a new one is needed after
// the book or PDF changes.
mh::MaterialOwner WUDBookGeneratorWindow::material_owner() const {
    mh::MaterialOwner owner;
    const qint64 book = field_book_id();
    BookEditorSettings *settings = viewer_.settings_manager;
    // The profile as the material structure window stores it: completed and validated, so a damaged
    // stored profile is refused with its first fault instead of read as it is.
    owner.material_profile = [settings, book] {
        return settings && book > 0 ? editor::book_material_structure::load_profile({book, settings, {}, {}})
                                    : default_material_profile();
    };
    owner.active_range = [this]() -> std::optional<mh::ActiveRange> {
        if (!_material_override) return std::nullopt;
        return mh::ActiveRange{_material_override->layout, _material_override->first, _material_override->last};
    };
    // Without a book the cache path callback stays unset.
    if (book > 0) {
        const editor::wud_text::BookTextSource source = book_text_source();
        owner.page_cache_path = [source](int page) { return source.page_path(page); };
    }
    const QString pdf = _current_pdf_path();
    // Opens the document anew for each call and gives ownership of the page to the caller. With no
    // PDF the result is null, not an error.
    owner.open_page = [pdf](int page) -> std::unique_ptr<editor::wud_text::ExtractionPage> {
        if (pdf.isEmpty()) return nullptr;
        try {
            return std::make_unique<OpenedPage>(pdf, page);
        } catch (const core::RuntimeError &error) {
            // The password case is recognised by the word in the reader's message, so this depends
            // on that wording. Other errors are rethrown unchanged.
            if (error.message().contains(QStringLiteral("password")))
                throw core::RuntimeError(QString::fromUtf8(mh::PASSWORD_NEEDED));
            throw;
        }
    };
    // Asks for a range of one page and takes that page's entry; a page without one gives an empty
    // list.
    owner.exclusion_boxes = [this](int page) { return _diagram_exclusion_boxes_for_range(page, page).value(page); };
    owner.refine_boxes = [this](const editor::wud_text::ExtractionPage &page, const QList<QRectF> &boxes) {
        return _refine_diagram_exclusion_boxes(page, boxes);
    };
    std::optional<QJsonObject> book_diagram_profile;
    if (book > 0) {
        editor::diagram_profile_store::ProfileViewer profiles{book, settings, viewer_.page_count, std::nullopt};
        if (const std::optional<QJsonObject> diagram_profile = editor::diagram_profile_store::load(profiles)) {
            // The callbacks run after this block has ended, so they need a copy of the profile.
            const QJsonObject chosen = *diagram_profile;
            book_diagram_profile = chosen;
            owner.scope = [chosen](int page) -> std::optional<QJsonObject> {
                return editor::diagram_profiles::effective(chosen, page);
            };
        }
    }
    // A page prepared under another layout than its text was imported with takes the new layout's
    // styles; then the layout's caption policy; both over the page-specialised diagram profile.
    namespace bms = editor::book_material_structure;
    // Holds the override and the preserve option as they are now, unlike active_range, which
    // follows later changes.
    const bms::MaterialOwner templates = material_template_owner();
    owner.restyle_changed_layout = [templates, book_diagram_profile](const QString &text, int page, const QString &) {
        // Text whose import still matches the page's layout is returned untouched, so its existing
        // styles are kept.
        if (!bms::material_import_changed(templates, page, text)) return text;
        return bms::apply_material_styles(templates, text, page,
                                          bms::generator_diagram_profile(templates, book_diagram_profile), true);
    };
    owner.caption_policy = [templates, book_diagram_profile](const QString &text, int page, const QString &) {
        return bms::apply_material_caption_policy(templates, text, page,
                                                  bms::generator_diagram_profile(templates, book_diagram_profile));
    };
    return owner;
}

// Lets the queue drive this window through the same methods the user's own actions call. The book
// is fixed here, while the busy flag and the override are read when asked.
editor::material_clean_queue::QueueOwner WUDBookGeneratorWindow::clean_queue_owner() {
    namespace ms = editor::book_material_structure;
    editor::material_clean_queue::QueueOwner owner;
    owner.window = this;
    owner.viewer_window = viewer_.window;
    owner.book_id = field_book_id();
    owner.busy = [this] { return _material_workflow_busy; };
    owner.configure = [this](const editor::material_clean_queue::Block &block) {
        configure_generator(block.layout, block.first, block.last);
    };
    const ms::MaterialViewer material{field_book_id(), viewer_.settings_manager, {}, {}};
    owner.page_template = [this, material](int page) {
        // The active block's layout is passed along with the page; without an override it is
        // empty. A page that has no template gives an empty object.
        const QString active = _material_override ? _material_override->layout : QString();
        return ms::template_for_page(material, page, active).value_or(QJsonObject());
    };
    owner.styled_book_text = [this](bool structured) { return _styled_book_text(structured); };
    owner.clean_regular = [this] { _clean_extra_text_file(); };
    owner.clean_structured = [this] { _clean_main_text_file(); };
    // Without a settings manager the review is reported as off and the stored option is not read.
    owner.review_styles = [material] { return material.settings_manager && ms::review_styles_enabled(material); };
    // Both arguments are ignored because the dialog takes its file and range from the window's
    // fields. The styled text must therefore be made first, as _styled_book_text sets the file
    // field.
    owner.open_style_review = [this](const QString &, const QString &) {
        editor::material_clean_queue::mark_workflow_window(style_groups_dialog());
    };
    return owner;
}

} // namespace eklo::book::generator
