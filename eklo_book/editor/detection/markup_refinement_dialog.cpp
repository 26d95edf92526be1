/*
 * Runs a window that walks a range of book pages, paints stored and proposed frames over each page
 * picture, and saves, deletes or restores frames through the callbacks in host_. start_review
 * fills pages_ and then takes one of two paths: load, which analyses pages until one is worth
 * showing, or auto_step, which handles one page per timer call. Both send the analysis through
 * filtered, keep the shown page in preview_ and use page_index_ as their cursor. While
 * auto_running_ is set the interactive actions return early, and raising generation_ turns timer
 * calls still waiting into no-ops.
 */
#include "eklo_book/editor/detection/markup_refinement_dialog.h"

#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_recognition/markup_quality.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace eklo::book {

namespace {

const QString BOX_TITLE = QStringLiteral("Markup refinement");
const QString KEY_GEOMETRY = QStringLiteral("markup_refinement_geometry");
const QString KEY_AUTO_TURN = QStringLiteral("markup_refinement_auto_turn_pages");
const QString KEY_DELAY = QStringLiteral("markup_refinement_page_delay_sec");
// Wait before the next page of a run when the current one is not held on view. Going back through
// the event loop, even this briefly, lets a click on Stop be handled between pages.
constexpr int NEXT_PAGE_MS = 10;

QString box_text(const std::optional<WholeBox> &box) {
    if (!box) return QStringLiteral("(missing)");
    return QStringLiteral("%1, %2, %3, %4").arg((*box)[0]).arg((*box)[1]).arg((*box)[2]).arg((*box)[3]);
}

// The key is built from the page and the exact box, not from a link id: page 12 with box 10, 20,
// 110, 120 gives "12:10,20,110,120". If a later analysis moves the candidate by one unit the key
// differs, and the rejected proposal shows up again.
QString dismiss_key(int page, const WholeBox &box) {
    return QStringLiteral("%1:%2,%3,%4,%5").arg(page).arg(box[0]).arg(box[1]).arg(box[2]).arg(box[3]);
}

// The 'g' format drops trailing zeros, so 1.0 is shown as "1" and 0.25 stays "0.25".
QString seconds_text(double seconds) { return QString::number(seconds, 'g', 6); }

// Gives no value for anything that is not a finite number, so the caller picks the fallback in one
// place with value_or.
std::optional<double> number_of(const QVariant &value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    bool ok = false;
    const double v = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok)
                                                          : value.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    // A stored true converts to 1.0 without an error, so without this test it would pass as a
    // delay of one second.
    if (value.typeId() == QMetaType::Bool) return std::nullopt;
    return v;
}

} // namespace

// Settings may come back as a bool, a text or a number, depending on what the reader returns. Text
// that is not one of the listed words yields the fallback rather than false, so a damaged entry
// keeps the default behaviour.
bool setting_flag(const QVariant &value, bool fallback) {
    if (!value.isValid() || value.isNull()) return fallback;
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        const QString t = value.toString().trimmed().toLower();
        if (t == u"true" || t == u"1" || t == u"yes" || t == u"on") return true;
        if (t == u"false" || t == u"0" || t == u"no" || t == u"off") return false;
        return fallback;
    }
    bool ok = false;
    const double v = value.toDouble(&ok);
    // Numbers follow the C rule: 0 is false and 2 or -1 is true. A value with no numeric form
    // gives the fallback.
    return ok ? v != 0 : fallback;
}

MarkupReviewSettings read_markup_review_settings(const std::function<QVariant(const QString &)> &read) {
    MarkupReviewSettings s;
    // Without a reader the settings keep the initial values of the struct.
    if (!read) return s;
    s.auto_turn_pages = setting_flag(read(KEY_AUTO_TURN), true);
    // The fallback is applied before the limits: an absent or unreadable entry gives 1.0, a stored
    // 0 gives 0.1 and a stored 300 gives 60.
    s.page_delay_sec = std::clamp(number_of(read(KEY_DELAY)).value_or(1.0), 0.1, 60.0);
    return s;
}

// Default for host_.safe_items. The choice itself is made by recognition::automatic_safe_items,
// which works on variant maps, so the items are converted, judged there and then matched back to
// the typed ones by the text of their link ids.
QList<PreviewItem> automatic_safe_preview_items(const RefinementPreview &preview, bool overwrite_saved) {
    QVariantList items;
    for (const PreviewItem &item : preview.items) {
        QVariantMap m = item.to_map();
        // These two entries are put in after to_map, so the values from the item itself replace
        // whatever the map held under the same keys.
        m.insert(QStringLiteral("grid_verified"), item.grid_verified);
        m.insert(QStringLiteral("warnings"), item.warnings);
        items.append(m);
    }
    const QVariantMap map{{QStringLiteral("items"), items}, {QStringLiteral("quality_issues"), preview.quality_issues}};
    QSet<QString> chosen;
    for (const QVariant &v : recognition::automatic_safe_items(map, overwrite_saved))
        chosen.insert(v.toMap().value(QStringLiteral("link_id")).toString());
    // Walking the preview again, instead of the returned list, keeps the page order and hands back
    // the original typed items. It also means that items sharing a link id text are chosen or
    // dropped together.
    QList<PreviewItem> out;
    for (const PreviewItem &item : preview.items)
        if (chosen.contains(item.link_id.toString())) out.append(item);
    return out;
}

// The tests run from the most special case down: a duplicate is labelled as such even when its
// kind is also a split, and only items with none of the three labels get a number.
QString proposal_delta_text(const PreviewItem &item) {
    if (item.duplicate_of) return QStringLiteral("DUPLICATE");
    if (item.kind.startsWith(u"split")) return QStringLiteral("SPLIT");
    if (item.kind == u"missing") return QStringLiteral("NEW");
    // The number is the largest shift of a single edge, not a sum. Stored 10, 20, 110, 120 against
    // proposed 12, 20, 107, 120 has shifts 2, 0, 3, 0 and gives "3.0". An item without a stored
    // box stays at "0.0".
    double delta = 0;
    if (item.stored)
        for (int i = 0; i < 4; ++i) delta = std::max(delta, double(std::abs((*item.stored)[i] - item.proposed[i])));
    return QString::number(delta, 'f', 1);
}

// ---------------------------------------------------------------------------------------------

MarkupReviewCanvas::MarkupReviewCanvas(DiagramMarkupRefinementDialog *dialog) : QWidget(dialog), dialog_(dialog) {
    setMinimumSize(100, 100);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Reads preview and selection from the dialog at paint time and keeps no copy. Code that changes
// either one therefore has to call update on the canvas, as show_preview and the selection signal
// do.
void MarkupReviewCanvas::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(QStringLiteral("#303030")));
    const auto &preview = dialog_->preview_;
    // The early return also protects the scale computation below, which divides by the width and
    // height of the image.
    if (!preview || preview->image.isNull()) return;
    const int w = std::max(100, width()), h = std::max(100, height());
    const QImage &image = preview->image;
    // Taking the smaller ratio keeps the whole page in view. A 1000 x 1400 image in a 720 x 700
    // canvas has ratios 0.72 and 0.5, so it is drawn at 500 x 700 with 110 pixels free on the left
    // and right.
    const double factor = std::min(double(w) / image.width(), double(h) / image.height());
    const QSizeF shown(image.width() * factor, image.height() * factor);
    const QPointF offset((w - shown.width()) / 2, (h - shown.height()) / 2);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(offset, shown), image);
    // Boxes are not in image pixels: render_scale takes them there and factor takes them on to the
    // canvas. With a render scale of 2 and a factor of 0.5, x = 100 lands 100 pixels right of the
    // picture's left edge.
    const double s = preview->render_scale * factor;
    const auto mapped = [&](const WholeBox &b) {
        return QRectF(offset + QPointF(b[0] * s, b[1] * s), offset + QPointF(b[2] * s, b[3] * s));
    };
    // Table rows and preview items share one numbering because show_preview fills the rows in item
    // order, so a row number can be compared directly with i below.
    const QList<int> selected = dialog_->selected_item_indices();
    for (int i = 0; i < preview->items.size(); ++i) {
        const PreviewItem &item = preview->items[i];
        painter.setBrush(Qt::NoBrush);
        if (item.stored) {
            QPen pen(QColor(QStringLiteral("#ff3030")), 2);
            pen.setDashPattern({3.5, 2}); // 7 pixels drawn, 4 left out at width 2
            painter.setPen(pen);
            painter.drawRect(mapped(*item.stored));
        }
        // An unchanged stored frame gets only its red outline, even when its row is selected. A
        // changed one gets both outlines, and a candidate with no stored frame gets just the
        // proposal.
        if (item.changed || !item.stored) {
            const bool on = selected.contains(i);
            painter.setPen(QPen(QColor(on ? QStringLiteral("#00b7ff") : QStringLiteral("#20c020")), on ? 3 : 2));
            painter.drawRect(mapped(item.proposed));
        }
    }
}

// ---------------------------------------------------------------------------------------------

DiagramMarkupRefinementDialog::DiagramMarkupRefinementDialog(MarkupReviewHost host, QWidget *owner,
                                                             std::optional<int> start_page, std::optional<int> end_page,
                                                             bool auto_start)
    : TopWindow(owner), host_(std::move(host)) {
    // These three callbacks get defaults, so the rest of the class calls them without a test.
    // pages, build_preview, stored_rows, apply, remove and undo get none and must come from the
    // host.
    if (!host_.page_count) host_.page_count = [] { return 1; };
    if (!host_.current_page) host_.current_page = [] { return 1; };
    if (!host_.safe_items) host_.safe_items = automatic_safe_preview_items;
    // Taken once at opening. The Current button goes back to this page even if the host has moved
    // to another one since.
    opened_page_ = host_.current_page();
    setWindowTitle(TITLE);
    setMinimumSize(900, 620);
    resize(1180, 820);
    // Comes after resize, so the fixed size above is what remains when no geometry text has been
    // stored.
    if (host_.read_setting) {
        const QVariant geometry = host_.read_setting(KEY_GEOMETRY);
        if (geometry.typeId() == QMetaType::QString && !geometry.toString().isEmpty())
            set_geometry_string(geometry.toString());
    }
    // The widgets must exist before set_range, which writes into the two page fields.
    build_ui(read_markup_review_settings(host_.read_setting));
    // With only a start page the range is that single page; with neither it is the page that was
    // open.
    const int start = start_page.value_or(opened_page_);
    set_range(start, end_page.value_or(start));
    on_close_request([this] { close_window(); });
    // Put off until the constructor is done, since start_review can open message boxes over this
    // window.
    if (auto_start) after_idle([this] { start_review(); });
}

DiagramMarkupRefinementDialog::~DiagramMarkupRefinementDialog() {
    auto_running_ = false;
    ++generation_;
}

// The signals are connected at the end, after the initial values are set, so no handler runs while
// part of the widgets is still absent. The price is that states normally kept by a handler have to
// be set by hand here.
void DiagramMarkupRefinementDialog::build_ui(const MarkupReviewSettings &settings) {
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);

    auto *range = new QHBoxLayout();
    range->addWidget(new QLabel(QStringLiteral("Pages:"), central));
    start_edit = new QLineEdit(central);
    end_edit = new QLineEdit(central);
    for (QLineEdit *e : {start_edit, end_edit}) e->setMaximumWidth(60);
    range->addWidget(start_edit);
    range->addWidget(new QLabel(QStringLiteral("to"), central));
    range->addWidget(end_edit);
    auto *current = new QPushButton(QStringLiteral("Current"), central);
    auto *whole = new QPushButton(QStringLiteral("Whole book"), central);
    range->addWidget(current);
    range->addWidget(whole);
    start_button = new QPushButton(QStringLiteral("Start review"), central);
    check_button = new QPushButton(QStringLiteral("Check range"), central);
    stop_button = new QPushButton(QStringLiteral("Stop"), central);
    stop_button->setEnabled(false);
    range->addWidget(start_button);
    range->addWidget(check_button);
    range->addWidget(stop_button);
    range->addStretch();
    layout->addLayout(range);

    auto *options = new QGridLayout();
    show_every_page = new QCheckBox(QStringLiteral("Show every page (off = only pages with proposals)"), central);
    show_every_page->setChecked(true);
    find_missing = new QCheckBox(QStringLiteral("Find missing / unmarked diagrams"), central);
    find_missing->setChecked(true);
    auto_confirm = new QCheckBox(QStringLiteral("Auto-confirm markup (verified NEW diagrams only)"), central);
    overwrite_saved = new QCheckBox(QStringLiteral("Also overwrite confirmed frames (only grid-verified corrections)"),
                                    central);
    // Only means something together with auto_confirm, whose toggled handler below enables it.
    // auto_confirm starts unticked, so this starts disabled.
    overwrite_saved->setEnabled(false);
    auto_turn = new QCheckBox(QStringLiteral("Turn pages automatically"), central);
    auto_turn->setChecked(settings.auto_turn_pages);
    auto_turn->setToolTip(QStringLiteral("Automatic runs (Auto-confirm, Check range) show the pages they process. "
                                         "In a review started without Auto-confirm, \"Accept page\" saves and "
                                         "turns to the next page; \"Skip / Next\" goes on without saving."));
    delay_edit = new QLineEdit(seconds_text(settings.page_delay_sec), central);
    delay_edit->setMaximumWidth(60);
    // Set by hand because the connection that ties this field to auto_turn is made only later in
    // this method.
    delay_edit->setEnabled(settings.auto_turn_pages);
    options->addWidget(show_every_page, 0, 0);
    options->addWidget(find_missing, 0, 1);
    options->addWidget(auto_confirm, 1, 0);
    options->addWidget(overwrite_saved, 1, 1);
    auto *delay_row = new QHBoxLayout();
    delay_row->addWidget(auto_turn);
    delay_row->addWidget(new QLabel(QStringLiteral("Delay:"), central));
    delay_row->addWidget(delay_edit);
    delay_row->addWidget(new QLabel(QStringLiteral("seconds (default 1.0)"), central));
    delay_row->addWidget(new QLabel(QStringLiteral("Applied pages remain visible during the delay."), central));
    delay_row->addStretch();
    options->addLayout(delay_row, 2, 0, 1, 2);
    layout->addLayout(options);

    page_line_ = new QLabel(QStringLiteral("Set a range and click Start review."), central);
    QFont bold = page_line_->font();
    bold.setBold(true);
    page_line_->setFont(bold);
    status_ = new QLabel(QStringLiteral("Red: stored markup. Green: proposed grid bounds. Blue: selected proposal."),
                         central);
    layout->addWidget(page_line_);
    layout->addWidget(status_);
    auto *legend = new QHBoxLayout();
    const auto swatch = [&](const QString &text, const char *colour) {
        auto *label = new QLabel(text, central);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(QString::fromLatin1(colour)));
        legend->addWidget(label);
    };
    swatch(QStringLiteral("Red: stored markup"), "#cc2020");
    swatch(QStringLiteral("Green: proposed changes"), "#008000");
    swatch(QStringLiteral("Blue: selected proposal"), "#0077bb");
    legend->addStretch();
    layout->addLayout(legend);

    auto *split = new QSplitter(central);
    // The dialog is passed as parent and as the source of the data to paint. Adding the canvas to
    // the splitter changes its parent but not the dialog pointer it stores.
    canvas_ = new MarkupReviewCanvas(this);
    split->addWidget(canvas_);
    auto *side = new QWidget(split);
    auto *side_layout = new QVBoxLayout(side);
    items_list_ = new QTableWidget(0, 4, side);
    items_list_->setHorizontalHeaderLabels(
        {QStringLiteral("#"), QStringLiteral("Stored"), QStringLiteral("Proposed"), QStringLiteral("Max Δ")});
    items_list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    items_list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    items_list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    items_list_->verticalHeader()->hide();
    side_layout->addWidget(items_list_, 2);
    side_layout->addWidget(new QLabel(QStringLiteral("Check range: click a page below to review its frames."), side));
    warnings_ = new QPlainTextEdit(side);
    warnings_->setReadOnly(true);
    // Room for three lines of text and 12 pixels more; longer lists of warnings scroll.
    warnings_->setMaximumHeight(warnings_->fontMetrics().lineSpacing() * 3 + 12);
    side_layout->addWidget(warnings_);
    needs_list_ = new QTableWidget(0, 2, side);
    needs_list_->setHorizontalHeaderLabels({QStringLiteral("Page"), QStringLiteral("Needs review")});
    needs_list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    needs_list_->setSelectionMode(QAbstractItemView::SingleSelection);
    needs_list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    needs_list_->verticalHeader()->hide();
    needs_list_->horizontalHeader()->setStretchLastSection(true);
    side_layout->addWidget(needs_list_, 1);
    auto *duplicates = new QPushButton(QStringLiteral("Remove duplicate frames"), side);
    side_layout->addWidget(duplicates);
    side_layout->addWidget(new QLabel(
        QStringLiteral("Accept selected saves selected proposals. After Manual edit, click Refresh."), side));
    split->addWidget(side);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    split->setSizes({720, 440});
    layout->addWidget(split, 1);

    auto *bottom = new QHBoxLayout();
    auto *previous = new QPushButton(QStringLiteral("Previous"), central);
    auto *next = new QPushButton(QStringLiteral("Skip / Next"), central);
    auto *manual = new QPushButton(QStringLiteral("Manual edit…"), central);
    auto *refresh = new QPushButton(QStringLiteral("Refresh"), central);
    auto *undo = new QPushButton(QStringLiteral("Undo last apply"), central);
    auto *remove = new QPushButton(QStringLiteral("Delete / Reject selected"), central);
    auto *accept_selected_button = new QPushButton(QStringLiteral("Accept selected"), central);
    auto *accept_page_button = new QPushButton(QStringLiteral("Accept page"), central);
    auto *close_button = new QPushButton(QStringLiteral("Close"), central);
    for (QPushButton *b : {previous, next, manual, refresh, undo, remove}) bottom->addWidget(b);
    bottom->addStretch();
    for (QPushButton *b : {accept_selected_button, accept_page_button, close_button}) bottom->addWidget(b);
    layout->addLayout(bottom);
    setCentralWidget(central);

    connect(current, &QPushButton::clicked, this, [this] { set_range(opened_page_, opened_page_); });
    connect(whole, &QPushButton::clicked, this, [this] { set_range(1, std::max(1, host_.page_count())); });
    connect(start_button, &QPushButton::clicked, this, [this] { start_review(); });
    connect(check_button, &QPushButton::clicked, this, [this] { start_review(true); });
    connect(stop_button, &QPushButton::clicked, this, [this] { stop(); });
    // Unticking also clears the overwrite choice, so ticking auto_confirm again later starts with
    // the stored frames protected.
    connect(auto_confirm, &QCheckBox::toggled, this, [this](bool on) {
        overwrite_saved->setEnabled(on);
        if (!on) overwrite_saved->setChecked(false);
    });
    connect(auto_turn, &QCheckBox::toggled, delay_edit, &QLineEdit::setEnabled);
    // The blue outline is worked out while painting, so a new selection shows on the page only
    // after this repaint.
    connect(items_list_, &QTableWidget::itemSelectionChanged, canvas_, qOverload<>(&QWidget::update));
    connect(needs_list_, &QTableWidget::cellClicked, this, [this](int row, int) { show_needs_review_page(row); });
    connect(duplicates, &QPushButton::clicked, this, [this] { remove_duplicates(); });
    connect(previous, &QPushButton::clicked, this, [this] { move_by(-1); });
    connect(next, &QPushButton::clicked, this, [this] { move_by(1); });
    connect(manual, &QPushButton::clicked, this, [this] { manual_edit(); });
    connect(refresh, &QPushButton::clicked, this, [this] { reload(); });
    connect(undo, &QPushButton::clicked, this, [this] { undo_last(); });
    connect(remove, &QPushButton::clicked, this, [this] { delete_selected(); });
    connect(accept_selected_button, &QPushButton::clicked, this, [this] { accept_selected(); });
    connect(accept_page_button, &QPushButton::clicked, this, [this] { accept_page(); });
    connect(close_button, &QPushButton::clicked, this, [this] { close_window(); });
}

QString DiagramMarkupRefinementDialog::page_line() const { return page_line_->text(); }
QString DiagramMarkupRefinementDialog::status() const { return status_->text(); }
QString DiagramMarkupRefinementDialog::warnings_text() const { return warnings_->toPlainText(); }
void DiagramMarkupRefinementDialog::set_status(const QString &text) { status_->setText(text); }
void DiagramMarkupRefinementDialog::set_page_line(const QString &text) { page_line_->setText(text); }

void DiagramMarkupRefinementDialog::flush() {
    // The analysis that follows blocks the window: the lines are painted first.
    page_line_->repaint();
    status_->repaint();
}

// Writes only the two text fields. pages_ stays as it is until start_review reads the fields.
void DiagramMarkupRefinementDialog::set_range(int start, int end) {
    start_edit->setText(QString::number(start));
    end_edit->setText(QString::number(end));
}

// ---------------------------------------------------------------------------------------------
// Starting and the automatic run

std::optional<double> DiagramMarkupRefinementDialog::read_delay() {
    // Called by start_review before a run begins. An empty result means that the error has already
    // been shown and the caller just has to return.
    bool ok = false;
    const double v = delay_edit->text().trimmed().toDouble(&ok);
    // Text such as "inf" or "nan" converts without an error, so the conversion flag alone is not
    // enough.
    if (!ok || !std::isfinite(v)) {
        toolkit::dialogs().show_error(this, QStringLiteral("Automatic markup"),
                                      QStringLiteral("Enter a valid page delay in seconds."));
        return std::nullopt;
    }
    // Values out of range are corrected, not refused, and the result is written back so the user
    // sees what is used: 90 turns into 60 and 0.05 into 0.1.
    const double held = std::clamp(v, 0.1, 60.0);
    delay_edit->setText(seconds_text(held));
    return held;
}

// The parameter selects a check: it goes over the pages like an automatic run but saves nothing.
// Without it, the auto_confirm box decides between an automatic run and a page by page review.
void DiagramMarkupRefinementDialog::start_review(bool audit_only) {
    if (auto_running_) return;
    bool ok_start = false, ok_end = false;
    int start = start_edit->text().trimmed().toInt(&ok_start);
    int end = end_edit->text().trimmed().toInt(&ok_end);
    if (!ok_start || !ok_end) {
        toolkit::dialogs().show_error(this, BOX_TITLE, QStringLiteral("Enter valid page numbers."));
        return;
    }
    // Typing slips are repaired instead of reported: 12 to 5 becomes 5 to 12, and 0 becomes 1.
    // There is no upper limit here, so host_.pages receives the end as typed.
    start = std::max(1, start);
    end = std::max(1, end);
    if (start > end) std::swap(start, end);
    set_range(start, end);
    QList<int> pages;
    try {
        // A check passes true for the last argument whatever find_missing says; a normal review
        // follows the checkbox.
        pages = host_.pages(start, end, audit_only || find_missing->isChecked());
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, BOX_TITLE, core::error_text(e));
        return;
    }
    if (pages.isEmpty()) {
        toolkit::dialogs().show_message(this, toolkit::MessageKind::Info, BOX_TITLE,
                                        QStringLiteral("No stored diagram markup was found in this range."));
        return;
    }
    std::sort(pages.begin(), pages.end());
    // From here on the previous review is replaced. The error returns above come earlier on
    // purpose of order: with bad input or an empty range, the old pages, position and findings are
    // still in place.
    pages_ = pages;
    page_index_ = 0;
    audit_only_ = audit_only;
    // Findings belong to one range. The list has to be redrawn along with the map, or old rows
    // would point to pages that are no longer in pages_.
    audit_results_.clear();
    refresh_needs_list();

    if (auto_confirm->isChecked() || audit_only) {
        const std::optional<double> delay = read_delay();
        if (!delay) return;
        // Timers take whole milliseconds: 1.25 s becomes 1250, and the 60 s limit keeps the value
        // at 60000 or less.
        auto_delay_ms_ = int(std::lround(*delay * 1000));
        if (!audit_only) {
            const QString text =
                QStringLiteral("Save algorithm proposals on pages %1–%2?\n\n").arg(start).arg(end) +
                QStringLiteral("Only verified NEW diagrams on pages without warnings will be saved. ") +
                (overwrite_saved->isChecked()
                     ? QStringLiteral("Confirmed frames WILL be overwritten when the correction rests on a verified "
                                      "grid and has no other warning. ")
                     : QStringLiteral("All existing frames are protected; corrections require manual acceptance. ")) +
                QStringLiteral("Choose No to review proposals without saving.");
            if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Save markup automatically?"), text,
                                               toolkit::DefaultAnswer::No)) {
                // Answering No does not cancel the review. It goes on by hand over the same pages,
                // and clearing the box also clears overwrite_saved through its handler.
                auto_confirm->setChecked(false);
                load(0);
                return;
            }
        }
        auto_running_ = true;
        auto_stop_requested = false;
        auto_pages_changed = auto_items_applied = 0;
        start_button->setEnabled(false);
        check_button->setEnabled(false);
        stop_button->setEnabled(true);
        // The step carries the number that was current when it was queued. finish_run and
        // close_window raise the counter, so a step left over from an ended run no longer matches.
        const quint64 generation = ++generation_;
        after_idle([this, generation] { auto_step(generation); });
        return;
    }
    load(0);
}

// Handles one page and then queues itself again rather than looping, which gives the window time
// to repaint and take clicks between pages.
void DiagramMarkupRefinementDialog::auto_step(quint64 generation) {
    if (!auto_running_ || generation != generation_) return;
    // This is the only place where the stop request is read, so a page already begun is finished,
    // including its save.
    if (auto_stop_requested) return finish_run(false);
    if (page_index_ >= pages_.size()) return finish_run(true);
    const int page = pages_[page_index_];
    set_page_line(
        QStringLiteral("Automatic markup — page %1 (%2/%3)").arg(page).arg(page_index_ + 1).arg(pages_.size()));
    set_status(QStringLiteral("Checking grid bounds and proposals…"));
    flush();
    int next_ms = NEXT_PAGE_MS;
    try {
        // filtered also records the quality issues of the page, which is how a check fills the
        // list of pages to review without code of its own.
        RefinementPreview preview = filtered(host_.build_preview(page, find_missing->isChecked()));
        // For a check the list stays empty, so the branch that calls host_.apply cannot be
        // reached.
        const QList<PreviewItem> to_save = audit_only_ ? QList<PreviewItem>()
                                                       : host_.safe_items(preview, overwrite_saved->isChecked());
        // With show_every_page off, a page counts as worth showing if something will be saved or
        // an issue was found. Proposals that were not picked for saving do not count by
        // themselves.
        const bool shown = auto_turn->isChecked() &&
                           (show_every_page->isChecked() || !to_save.isEmpty() || !preview.quality_issues.isEmpty());
        if (shown) {
            preview_ = preview;
            show_preview();
        } else {
            preview_.reset();
        }
        const QString delay = seconds_text(auto_delay_ms_ / 1000.0);
        if (!to_save.isEmpty()) {
            const int written = host_.apply(to_save);
            ++auto_pages_changed;
            auto_items_applied += written;
            if (shown) {
                // After a save the view is rebuilt from the stored rows, so the user sees what was
                // written and not what was proposed. Picture, scale and issues are copied from the
                // analysis, which saves a second one.
                RefinementPreview stored = *preview_;
                stored.items.clear();
                for (const StoredRow &row : host_.stored_rows(page)) {
                    PreviewItem item;
                    item.link_id = row.link_id;
                    item.position = row.position;
                    item.page = page;
                    item.stored = rounded_box(row.stored);
                    // Both boxes are the same, so the last table column shows no shift for these
                    // rows.
                    item.proposed = rounded_box(row.stored);
                    item.kind = QStringLiteral("existing");
                    stored.items.append(item);
                }
                preview_ = stored;
                show_preview();
                // Has to follow show_preview, which writes a status line of its own.
                set_status(QStringLiteral("Applied %1 proposal(s); next page in %2 s.").arg(written).arg(delay));
            }
        } else if (shown && !audit_only_) {
            set_status(QStringLiteral("Checked; next page in %1 s.").arg(delay));
        }
        // Only pages shown in a saving run are held for the chosen delay. Hidden pages and checks
        // go on after NEXT_PAGE_MS.
        if (shown && !audit_only_) next_ms = auto_delay_ms_;
    } catch (const std::exception &e) {
        if (audit_only_) {
            // In a check a page that cannot be analysed becomes a finding of its own and the run
            // continues, so one bad page does not hide the results of the others. A saving run
            // ends instead.
            audit_results_[page] = {QStringLiteral("Page analysis failed: %1").arg(core::error_text(e))};
            refresh_needs_list();
            set_status(QStringLiteral("Page %1 could not be checked; continuing.").arg(page));
        } else {
            // The run is closed before the message box opens, because the box keeps handling
            // events and the buttons and run state should already be at rest by then.
            finish_run(false);
            toolkit::dialogs().show_error(
                this, QStringLiteral("Automatic markup"),
                QStringLiteral("Automatic processing stopped on page %1:\n%2").arg(page).arg(core::error_text(e)));
            return;
        }
    }
    // Also reached after a failed page in a check, so that page is not tried over and over.
    ++page_index_;
    after(next_ms, [this, generation] { auto_step(generation); });
}

// Common end for a run that is complete, stopped or failed. It puts the buttons back and leaves
// the cursor on a page that the manual actions can use.
void DiagramMarkupRefinementDialog::finish_run(bool complete) {
    auto_running_ = false;
    ++generation_;
    // A complete run leaves the cursor one past the end: with 5 pages it is 5 and is brought back
    // to 4, the last page.
    if (!pages_.isEmpty()) page_index_ = std::min(page_index_, int(pages_.size()) - 1);
    start_button->setEnabled(true);
    check_button->setEnabled(true);
    stop_button->setEnabled(false);
    set_page_line((audit_only_ ? QStringLiteral("Markup check") : QStringLiteral("Automatic markup")) +
                  (complete ? QStringLiteral(" complete.") : QStringLiteral(" stopped.")));
    // In a check the first two numbers are 0. The last one counts the pages with findings in
    // either kind of run.
    set_status(QStringLiteral("Changed %1 page(s); applied %2 proposal(s). %3 page(s) need review (click below).")
                   .arg(auto_pages_changed)
                   .arg(auto_items_applied)
                   .arg(audit_results_.size()));
}

// Only leaves a request. The buttons change back when the next auto_step sees it and calls
// finish_run.
void DiagramMarkupRefinementDialog::stop() {
    if (!auto_running_) return;
    auto_stop_requested = true;
    set_status(QStringLiteral("Stopping automatic markup after the current page…"));
}

// ---------------------------------------------------------------------------------------------
// Interactive review

RefinementPreview DiagramMarkupRefinementDialog::filtered(RefinementPreview preview) {
    // Takes out candidates the user has rejected. An item with a stored frame stays even if its
    // box matches a rejected key, because it stands for saved data.
    preview.items.erase(std::remove_if(preview.items.begin(), preview.items.end(),
                                       [&](const PreviewItem &item) {
                                           return !item.stored && dismissed_candidates.contains(
                                                                      dismiss_key(preview.page, item.proposed));
                                       }),
                        preview.items.end());
    // The latest analysis replaces what was known about the page, so a page whose issues are gone
    // leaves the list as soon as it is analysed again.
    if (!preview.quality_issues.isEmpty()) audit_results_[preview.page] = preview.quality_issues;
    else audit_results_.remove(preview.page);
    refresh_needs_list();
    return preview;
}

void DiagramMarkupRefinementDialog::refresh_needs_list() {
    needs_list_->setRowCount(int(audit_results_.size()));
    int r = 0;
    for (auto it = audit_results_.cbegin(); it != audit_results_.cend(); ++it, ++r) {
        auto *page = new QTableWidgetItem(QString::number(it.key()));
        // The number is stored as data too, so a click can be resolved without reading the visible
        // text.
        page->setData(Qt::UserRole, it.key());
        needs_list_->setItem(r, 0, page);
        needs_list_->setItem(r, 1, new QTableWidgetItem(it.value().join(QStringLiteral(" | "))));
    }
}

// Puts preview_ into the labels, the table and the canvas. It overwrites the status line, so
// callers with a message of their own set it afterwards.
void DiagramMarkupRefinementDialog::show_preview() {
    if (!preview_) return;
    const RefinementPreview &p = *preview_;
    int duplicates = 0, changed = 0;
    for (const PreviewItem &item : p.items) {
        if (item.duplicate_of) ++duplicates;
        if (item.changed) ++changed;
    }
    // Looked up by page number and not taken from page_index_, so the position shown fits the
    // preview on display.
    const int index = int(pages_.indexOf(p.page));
    // Duplicates are not counted as diagrams: 8 items with 2 duplicates read as 6 diagrams and 2
    // duplicate frames.
    set_page_line(QStringLiteral("Page %1 (%2/%3) — %4 diagrams, %5 proposals, %6 duplicate frames")
                      .arg(p.page)
                      .arg(index + 1)
                      .arg(pages_.size())
                      .arg(p.items.size() - duplicates)
                      .arg(changed)
                      .arg(duplicates));
    set_status(changed ? QStringLiteral("Review required") : QStringLiteral("No meaningful boundary changes detected"));
    warnings_->setPlainText(p.quality_issues.isEmpty()
                                ? QStringLiteral("No issues detected by grid checks; completeness is not guaranteed.")
                                : p.quality_issues.join(u'\n'));
    // Selection is kept by row position, so without this the rows chosen on the last page would be
    // selected on the new one.
    items_list_->clearSelection();
    items_list_->setRowCount(int(p.items.size()));
    for (int r = 0; r < p.items.size(); ++r) {
        const PreviewItem &item = p.items[r];
        const QStringList cells{QString::number(item.position), box_text(item.stored),
                                box_text(std::optional<WholeBox>(item.proposed)), proposal_delta_text(item)};
        const QColor colour(item.changed ? QStringLiteral("#006400") : QStringLiteral("#777777"));
        for (int c = 0; c < 4; ++c) {
            auto *cell = new QTableWidgetItem(cells[c]);
            cell->setData(Qt::UserRole, item.link_id.toString());
            cell->setForeground(colour);
            // The table takes ownership of the cell and deletes the one that was there before.
            items_list_->setItem(r, c, cell);
        }
    }
    canvas_->update();
}

// Analyses from page_index_ onwards, in the given direction, until a page is worth showing.
// Direction 0 searches forward like 1; show_this stops at the first page whatever it holds.
void DiagramMarkupRefinementDialog::load(int direction, bool show_this) {
    // loading_ blocks a second load while one is under way. Each way out below has to clear it, or
    // no page could be loaded again.
    if (loading_ || pages_.isEmpty()) return;
    loading_ = true;
    const int step = direction >= 0 ? 1 : -1;
    while (page_index_ >= 0 && page_index_ < pages_.size()) {
        const int page = pages_[page_index_];
        set_page_line(QStringLiteral("Page %1 — analysing grid…").arg(page));
        flush();
        RefinementPreview preview;
        try {
            preview = filtered(host_.build_preview(page, find_missing->isChecked()));
        } catch (const std::exception &e) {
            // The cursor stays on the page that failed, so Refresh tries the same page again. The
            // flag is cleared before the box because the box handles events while it is open.
            loading_ = false;
            toolkit::dialogs().show_error(this, BOX_TITLE,
                                          QStringLiteral("Failed to analyse page:\n%1").arg(core::error_text(e)));
            return;
        }
        const bool any_changed = std::any_of(preview.items.begin(), preview.items.end(),
                                             [](const PreviewItem &i) { return i.changed; });
        if (show_this || show_every_page->isChecked() || any_changed || !preview.quality_issues.isEmpty()) {
            preview_ = preview;
            show_preview();
            loading_ = false;
            return;
        }
        // Reached only for a page with nothing to show. With pages 3, 4, 5 where only 5 has
        // proposals and show_every_page is off, a load at 3 moves the cursor from 0 to 2.
        page_index_ += step;
    }
    // The search ran off the list, so the cursor is now -1 or the page count. move_by can step
    // back in from there, and emptying preview_ keeps the page actions from working on a page that
    // is no longer shown.
    preview_.reset();
    items_list_->setRowCount(0);
    warnings_->clear();
    canvas_->update();
    set_page_line(QStringLiteral("Review complete."));
    set_status(QStringLiteral("No more pages in the selected direction."));
    loading_ = false;
}

void DiagramMarkupRefinementDialog::move_by(int direction) {
    if (auto_running_ || pages_.isEmpty()) return;
    // After a review of 5 pages has ended the cursor is 5; Previous gives 4, which is valid, so
    // the user gets back to the last page.
    const int target = page_index_ + direction;
    if (target < 0 || target >= pages_.size()) {
        set_status(direction < 0 ? QStringLiteral("This is the first page in the selected range.")
                                 : QStringLiteral("This is the last page in the selected range."));
        return;
    }
    page_index_ = target;
    load(direction);
}

// Analyses the current page again after its stored frames may have changed. It does nothing during
// a run, whose steps own the cursor.
void DiagramMarkupRefinementDialog::reload() {
    if (auto_running_ || pages_.isEmpty()) return;
    // With the cursor outside the list, the page on display decides; if there is none, there is
    // nothing to refresh.
    if (page_index_ < 0 || page_index_ >= pages_.size()) {
        const int at = preview_ ? int(pages_.indexOf(preview_->page)) : -1;
        if (at < 0) return;
        page_index_ = at;
    }
    load(0, true); // the page itself, with or without proposals
}

void DiagramMarkupRefinementDialog::select_items(const QList<int> &indices) {
    items_list_->clearSelection();
    // Selects cell by cell so that several separate rows can be marked at once. A row number
    // outside the table has no cells and is passed over.
    for (int r : indices)
        for (int c = 0; c < items_list_->columnCount(); ++c)
            if (QTableWidgetItem *cell = items_list_->item(r, c)) cell->setSelected(true);
}

// The selection model lists cells, so one chosen row arrives as four indexes. The set reduces them
// to one row number, and sorting is needed because a QSet has no order.
QList<int> DiagramMarkupRefinementDialog::selected_item_indices() const {
    QSet<int> rows;
    for (const QModelIndex &i : items_list_->selectionModel()->selectedIndexes()) rows.insert(i.row());
    QList<int> out(rows.begin(), rows.end());
    std::sort(out.begin(), out.end());
    return out;
}

// A split is saved as a whole. If two proposals share a split_group and only one was chosen, the
// other is added from preview_, since half a split would leave the markup between two states.
QList<PreviewItem> DiagramMarkupRefinementDialog::with_whole_splits(const QList<PreviewItem> &items) const {
    QSet<QString> groups;
    for (const PreviewItem &item : items)
        if (!item.split_group.isEmpty()) groups.insert(item.split_group);
    QList<PreviewItem> out;
    QSet<QString> taken;
    const auto take = [&](const PreviewItem &item) {
        // Guards against adding a chosen item a second time when the preview is searched for its
        // group. Items are told apart by link id text, so of two with the same text only the first
        // is kept.
        if (taken.contains(item.link_id.toString())) return;
        taken.insert(item.link_id.toString());
        out.append(item);
    };
    for (const PreviewItem &item : items) take(item);
    if (preview_)
        for (const PreviewItem &item : preview_->items)
            if (!item.split_group.isEmpty() && groups.contains(item.split_group)) take(item);
    return out;
}

// Shared save path for accept_selected and accept_page. Returns true only when host_.apply came
// back without an exception, which accept_page uses to decide whether to turn the page.
bool DiagramMarkupRefinementDialog::apply_items(const QList<PreviewItem> &items) {
    if (auto_running_) {
        set_status(QStringLiteral("Automatic markup is saving pages; stop it before accepting manually."));
        return false;
    }
    if (items.isEmpty()) {
        set_status(QStringLiteral("There are no selected boundary changes to apply."));
        return false;
    }
    const QList<PreviewItem> whole = with_whole_splits(items);
    int saved = 0;
    try {
        saved = host_.apply(whole);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, BOX_TITLE,
                                      QStringLiteral("Could not save changes:\n%1").arg(core::error_text(e)));
        return false;
    }
    // The reload comes first because showing the page writes its own status, which would wipe out
    // the number of saved frames.
    reload();
    set_status(QStringLiteral("Saved %1 diagram bounds. Undo is available in this session.").arg(saved));
    return true;
}

// Selected rows without a change are left out. If nothing remains, apply_items receives an empty
// list and tells the user so.
void DiagramMarkupRefinementDialog::accept_selected() {
    QList<PreviewItem> items;
    if (preview_)
        for (int r : selected_item_indices())
            if (r < preview_->items.size() && preview_->items[r].changed) items.append(preview_->items[r]);
    apply_items(items);
}

void DiagramMarkupRefinementDialog::accept_page() {
    QList<PreviewItem> items;
    if (preview_)
        for (const PreviewItem &item : preview_->items)
            if (item.changed) items.append(item);
    // Stays on the page if the save failed, if page turning is off, or if this is the last page of
    // the range.
    if (!apply_items(items) || !auto_turn->isChecked() || page_index_ + 1 >= pages_.size()) return;
    // A saved page is done: with "Turn pages automatically" the review goes on to the next one.
    const QString saved = status();
    move_by(1);
    // Loading the next page has written a new status, so the result of the save is put back for
    // the user to see.
    set_status(saved);
}

void DiagramMarkupRefinementDialog::delete_selected() {
    if (auto_running_ || !preview_) return;
    const QList<int> rows = selected_item_indices();
    if (rows.isEmpty()) {
        set_status(QStringLiteral("Select one or more diagrams to delete or reject."));
        return;
    }
    delete_items(rows);
}

// Handles two kinds of item: stored frames are deleted through the host after a question, while
// candidates that were not saved are only remembered as rejected. Callers make sure that preview_
// is set.
void DiagramMarkupRefinementDialog::delete_items(const QList<int> &indices) {
    QList<PreviewItem> chosen;
    for (int r : indices)
        if (r < preview_->items.size()) chosen.append(preview_->items[r]);
    // The whole selection is checked before anything is touched, so one split item among ten rows
    // leaves the other nine unchanged too.
    for (const PreviewItem &item : chosen) {
        if (!item.split_group.isEmpty() || item.kind.startsWith(u"split")) {
            toolkit::dialogs().show_message(
                this, toolkit::MessageKind::Info, BOX_TITLE,
                QStringLiteral("A SPLIT proposal cannot be deleted partially. Use Manual edit if the split is wrong."));
            return;
        }
    }
    int rejected = 0;
    QList<PreviewItem> stored;
    for (const PreviewItem &item : chosen) {
        if (item.stored) {
            stored.append(item);
        } else {
            // filtered looks for this key at each later analysis. The list is held by the dialog
            // and is not part of what write_settings stores.
            dismissed_candidates.insert(dismiss_key(preview_->page, item.proposed));
            ++rejected;
        }
    }
    int deleted = 0;
    if (!stored.isEmpty()) {
        const QString question = QStringLiteral("Delete %1 stored diagram link(s)?\n\n").arg(stored.size()) +
                                 QStringLiteral("The diagram/SGF record is preserved and Undo is available in this "
                                                "session.");
        if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Delete diagram markup"), question)) {
            // Answering No keeps the stored frames, but candidates in the same selection have
            // already been rejected, so the page is loaded again to take them off the view.
            if (rejected) reload();
            return;
        }
        try {
            deleted = host_.remove(stored);
        } catch (const std::exception &e) {
            toolkit::dialogs().show_error(
                this, BOX_TITLE, QStringLiteral("Could not delete diagram markup:\n%1").arg(core::error_text(e)));
            return;
        }
    }
    reload();
    set_status(QStringLiteral("Rejected %1 proposal(s); deleted %2 stored link(s).").arg(rejected).arg(deleted));
}

void DiagramMarkupRefinementDialog::remove_duplicates() {
    if (auto_running_ || !preview_) return;
    QList<int> rows;
    for (int i = 0; i < preview_->items.size(); ++i)
        if (preview_->items[i].duplicate_of) rows.append(i);
    if (rows.isEmpty()) {
        set_status(QStringLiteral("No redundant saved frames identified on this page."));
        return;
    }
    // Marks the rows first, so the user can see on the page which frames the question that follows
    // is about.
    select_items(rows);
    delete_items(rows);
}

// The host reports how many bounds it restored and on which page. A count of 0 or no page means
// there was nothing to undo.
void DiagramMarkupRefinementDialog::undo_last() {
    if (auto_running_) return;
    std::pair<int, std::optional<int>> undone;
    try {
        undone = host_.undo();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, BOX_TITLE, QStringLiteral("Undo failed:\n%1").arg(core::error_text(e)));
        return;
    }
    if (undone.first <= 0 || !undone.second) {
        set_status(QStringLiteral("Nothing to undo in this session."));
        return;
    }
    const int page = *undone.second;
    // If the restored page is not in the current range, the undo still counts and is reported, but
    // the view stays where it is.
    if (const int at = int(pages_.indexOf(page)); at >= 0) {
        page_index_ = at;
        reload();
    }
    set_status(QStringLiteral("Restored %1 bounds on page %2.").arg(undone.first).arg(page));
}

// Only hands the page to the host. The view is not refreshed afterwards, which is why the label in
// the window tells the user to click Refresh.
void DiagramMarkupRefinementDialog::manual_edit() {
    if (auto_running_ || !preview_) return;
    if (host_.open_manual_edit) host_.open_manual_edit(preview_->page);
}

void DiagramMarkupRefinementDialog::show_needs_review_page(int row) {
    if (auto_running_ || loading_) return;
    QTableWidgetItem *cell = needs_list_->item(row, 0);
    if (!cell) return;
    // The page number is read before reload, because the reload rebuilds this table and deletes
    // the clicked cell.
    const int at = int(pages_.indexOf(cell->data(Qt::UserRole).toInt()));
    if (at < 0) return;
    page_index_ = at;
    // reload shows the page even when it has no proposals, so a click on a finding is not skipped
    // over to another page.
    reload();
}

void DiagramMarkupRefinementDialog::write_settings() {
    if (!host_.write_setting) return;
    try {
        // The three values are written one after another under one handler: if one write throws,
        // those after it are not tried.
        host_.write_setting(KEY_GEOMETRY, geometry_string());
        host_.write_setting(KEY_AUTO_TURN, auto_turn->isChecked());
        bool ok = false;
        const double delay = delay_edit->text().trimmed().toDouble(&ok);
        // Unlike read_delay this opens no error box, since the window is closing. Text that is not
        // a number is stored as 1.0, the same default that reading uses.
        host_.write_setting(KEY_DELAY, ok && std::isfinite(delay) ? std::clamp(delay, 0.1, 60.0) : 1.0);
    } catch (...) {
        // Closing never waits on the settings file.
    }
}

void DiagramMarkupRefinementDialog::close_window() {
    // A second request while the window is closing does nothing, so the settings are written once.
    if (closing_) return;
    closing_ = true;
    auto_running_ = false;
    // Makes a step still waiting in the timer queue return at its first test.
    ++generation_;
    // Must come before destroy_window, because the values are read from the widgets.
    write_settings();
    destroy_window();
}

} // namespace eklo::book
