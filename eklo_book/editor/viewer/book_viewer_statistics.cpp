// File > "Book Statistics...": the frames of every page with the diagrams audit and its actions,
// and the tabs of the connection map and the book structure.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/profiles/diagram_connections_panel.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_book/editor/viewer/book_statistics_table.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/editor/viewer/messagebox.h"
#include "eklo_book/generator/book_material_structure_ui.h"
#include "eklo_book/generator/material_structure_panels.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/notebook.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

namespace eklo::book {

namespace {

namespace st = book_statistics_table;

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.book_viewer"));
    return logger;
}

// Either code keeps a row visible under the tenuki filter and makes a single click on it jump to
// the page.
bool is_tenuki(const QString &code) { return code == u"TENUKI" || code == u"INITIAL_TENUKI"; }

// Gives one line per finding, such as "error CODE: page 12, diagram 3, Var 0: details" with the
// variant, or the same line without the Var part. The details are inserted last, so a percent
// marker inside them stays plain text. An empty list gives an empty string.
QString audit_lines(const QList<AuditFinding> &findings, bool with_variant) {
    QStringList lines;
    for (const AuditFinding &f : findings)
        lines << (with_variant ? QStringLiteral("%1 %2: page %3, diagram %4, Var %5: %6")
                                     .arg(f.severity, f.code)
                                     .arg(f.page)
                                     .arg(f.position)
                                     .arg(f.n_var)
                                     .arg(f.details)
                               : QStringLiteral("%1 %2: page %3, diagram %4: %5")
                                     .arg(f.severity, f.code)
                                     .arg(f.page)
                                     .arg(f.position)
                                     .arg(f.details));
    return lines.join(u'\n');
}

// What the statistics window shows now; Refresh replaces it.
struct StatisticsState {
    // The state is held by a shared_ptr that the window's lambdas copy, so it outlives the method
    // that builds the window and lasts as long as a connection still uses it.
    QList<st::PageRun> runs;
    st::Details details;
    QList<AuditFinding> findings;
    // Prepared when the window is filled and again on Refresh, so copying does not read the
    // database again.
    QString copy_text;
    // A QPointer, because the table is a widget that Qt may delete first; Refresh tests it before
    // touching the old table.
    QPointer<st::StatisticsTable> table;
};

} // namespace

// Combines the stored counts per page with the length of the open document, passing 0 pages when
// no document is open. A failure is logged and becomes an empty list, which _show_book_statistics
// reports as having no pages.
QList<st::PageRun> BookViewer::_get_book_statistics_data() {
    try {
        const QMap<int, int> counts = st::page_counts(book_id.value_or(0));
        return st::page_runs(counts, doc ? _doc_page_count() : 0);
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[BOOK_STATS] Error getting statistics data: ") + core::error_text(e));
        return {};
    }
}

// Uses the details it is given, so a caller that has already loaded them avoids a second read;
// with nullopt it loads them itself. A page chosen in the table goes to _goto_page.
st::StatisticsTable *BookViewer::_create_statistics_table(QWidget *parent_frame, const QList<st::PageRun> &page_data,
                                                          const std::optional<st::Details> &details) {
    const st::Details read = details ? *details : st::load_details(book_id.value_or(0));
    return new st::StatisticsTable(parent_frame, page_data, read, [this](int page) { _goto_page(page); });
}

// Replaces whatever the clipboard held and confirms with a notice; an exception on the way ends in
// an error box instead of leaving the button's handler.
void BookViewer::_copy_to_clipboard(const QString &text) {
    try {
        QClipboard *clipboard = QApplication::clipboard();
        clipboard->clear();
        clipboard->setText(text);
        auto_messagebox_info(QStringLiteral("Copied"), QString::fromUtf8("Статистика скопирована в буфер обмена"), 2,
                             this);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QString::fromUtf8("Ошибка копирования: ") + core::error_text(e));
    }
}

// Loads the data, builds the three tabs, connects the buttons and returns the shown window. Null
// means that no book is open, that there are no pages, or that an exception was caught and shown.
// Handlers use the window as their context object, so Qt drops those connections when it is
// destroyed.
QWidget *BookViewer::_show_book_statistics(const std::optional<QList<AuditFinding>> &audit_results) {
    if (!book_id) {
        toolkit::dialogs().show_warning(this, QStringLiteral("No Book"), QStringLiteral("Open a book first."));
        return nullptr;
    }
    try {
        auto state = std::make_shared<StatisticsState>();
        state->runs = _get_book_statistics_data();
        // An empty list is treated like nullopt: in both cases the audit is run here. Only a list
        // with at least one finding is taken as given.
        state->findings = audit_results && !audit_results->isEmpty() ? *audit_results : _get_diagrams_audit_results();
        if (state->runs.isEmpty()) {
            auto_messagebox_info(QStringLiteral("No Statistics"),
                                 QStringLiteral("No pages are available for this book."), 2, this);
            return nullptr;
        }
        state->details = st::load_details(*book_id);

        // The earlier window is destroyed only after the new data has been loaded, so a failed
        // load or a book without pages leaves it open.
        if (_statistics_window) _statistics_window->destroy_window();
        auto *window = new toolkit::TopWindow(this);
        window->setWindowTitle(QStringLiteral("Book Statistics"));
        window->resize(1080, 700);
        auto *notebook = new toolkit::Notebook;
        window->setCentralWidget(notebook);

        auto *first = new QWidget;
        auto *column = new QVBoxLayout(first);
        auto *title = new QLabel(QStringLiteral("Diagrams by page"));
        QFont bold = title->font();
        bold.setBold(true);
        bold.setPointSize(14);
        title->setFont(bold);
        column->addWidget(title);

        auto *audit = new QGroupBox;
        audit->setObjectName(QStringLiteral("audit_frame"));
        auto *audit_column = new QVBoxLayout(audit);
        auto *rows = new QTreeWidget;
        rows->setObjectName(QStringLiteral("audit_rows"));
        rows->setRootIsDecorated(false);
        rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
        rows->setHeaderLabels({"Level", "Check", "Page", "Diagram", "Var", "Diagram ID", "Details"});
        // Room for about nine lines of text plus 8 pixels: with a font height of 16 the minimum is
        // 9 * 16 + 8 = 152.
        rows->setMinimumHeight(9 * rows->fontMetrics().height() + 8);
        rows->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        audit_column->addWidget(rows);
        auto *controls = new QHBoxLayout;
        auto *tenuki = new QCheckBox(QString::fromUtf8("Только тэнуки"));
        tenuki->setObjectName(QStringLiteral("tenuki_only"));
        auto *goto_button = new QPushButton(QStringLiteral("Go to Page"));
        auto *open_lab = new QPushButton(QStringLiteral("Open in Rudizuvodid Ada"));
        auto *batch = new QPushButton(QStringLiteral("Batch Recognize"));
        auto *quick = new QCheckBox(QStringLiteral("Quick settings"));
        quick->setObjectName(QStringLiteral("quick_settings"));
        controls->addWidget(tenuki);
        controls->addWidget(goto_button);
        controls->addWidget(open_lab);
        controls->addWidget(batch);
        controls->addStretch();
        controls->addWidget(quick);
        audit_column->addLayout(controls);
        column->addWidget(audit);

        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("statistics_scroll"));
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The holder stays for the life of the window. Refresh discards only the table inside it
        // and creates the next one with the same parent.
        auto *holder = new QWidget;
        holder->setStyleSheet(QStringLiteral("background: white"));
        // A layout constructed with a parent widget installs itself there and is owned by it, so
        // the pointer need not be kept.
        new QVBoxLayout(holder);
        scroll->setWidget(holder);
        column->addWidget(scroll, 1);
        state->table = _create_statistics_table(holder, state->runs, state->details);

        auto *buttons = new QHBoxLayout;
        auto *refresh = new QPushButton(QStringLiteral("Refresh"));
        auto *copy = new QPushButton(QStringLiteral("Copy to Clipboard"));
        auto *close = new QPushButton(QStringLiteral("Close"));
        buttons->addWidget(refresh);
        buttons->addWidget(copy);
        buttons->addStretch();
        buttons->addWidget(close);
        column->addLayout(buttons);

        // Rebuilds the audit rows from the shared state, so it serves the first fill, the filter
        // checkbox and Refresh alike. The widgets are captured as plain pointers, which is sound
        // while the window that owns them exists.
        const auto fill_audit = [state, rows, tenuki, audit] {
            rows->clear();
            int errors = 0, warnings = 0, tenuki_count = 0;
            for (qsizetype i = 0; i < state->findings.size(); ++i) {
                const AuditFinding &f = state->findings[i];
                // The level is compared in lower case, so "Error" and "error" count and colour
                // alike, while the cell keeps the original spelling. A level other than error or
                // warning gets the third colour and enters neither of those two counts.
                const QString severity = f.severity.toLower();
                if (severity == u"error") ++errors;
                if (severity == u"warning") ++warnings;
                if (f.code == u"TENUKI") ++tenuki_count;
                // The filter comes after the counting, so the caption keeps its totals when rows
                // are hidden. With 2 errors of which none is a tenuki, the filtered list shows no
                // error rows but the caption still says 2.
                if (tenuki->isChecked() && !is_tenuki(f.code)) continue;
                // The order must match the seven header labels. Other handlers also read cells
                // back by number: column 1 as the code, 2 as the page and 3 as the position. A
                // finding without a diagram id leaves its cell empty.
                auto *item = new QTreeWidgetItem(QStringList{
                    f.severity, f.code, QString::number(f.page), QString::number(f.position), QString::number(f.n_var),
                    f.diagram_id ? QString::number(*f.diagram_id) : QString(), f.details});
                item->setData(0, Qt::UserRole, int(i));
                const QColor colour(severity == u"error" ? "#a40000" : severity == u"warning" ? "#9a6500" : "#255b86");
                for (int c = 0; c < 7; ++c) {
                    item->setForeground(c, colour);
                    item->setTextAlignment(c, c == 1 || c == 6 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
                }
                rows->addTopLevelItem(item);
            }
            audit->setTitle(QString::fromUtf8("Diagrams Audit: %1 error(s), %2 warning(s); тэнуки: %3 диаграмм")
                                .arg(errors)
                                .arg(warnings)
                                .arg(tenuki_count));
        };
        fill_audit();
        rows->header()->setStretchLastSection(true);
        connect(tenuki, &QCheckBox::toggled, window, [fill_audit] { fill_audit(); });

        // The text is built from the full findings list, so the tenuki filter does not affect what
        // is copied.
        state->copy_text = st::copy_details(state->runs, state->details) +
                           (state->findings.isEmpty()
                                ? QStringLiteral("\n\nDiagrams Audit: no issues found.")
                                : QStringLiteral("\n\nDiagrams Audit:\n") + audit_lines(state->findings, true));

        // The selected row's page and position, or none (a box says why when asked).
        const auto selected = [rows, window](bool tell) -> std::optional<std::pair<int, int>> {
            QTreeWidgetItem *item = rows->currentItem();
            if (!item) {
                if (tell)
                    toolkit::dialogs().show_info(window, QStringLiteral("Diagrams Audit"),
                                                 QStringLiteral("Select an audit row first."));
                return std::nullopt;
            }
            // Page and position are parsed from the cells of the current row. If either is not a
            // number the result is none without a box, even when tell is set.
            bool page_ok = false, position_ok = false;
            const int page = item->text(2).toInt(&page_ok), position = item->text(3).toInt(&position_ok);
            if (!page_ok || !position_ok) return std::nullopt;
            return std::make_pair(page, position);
        };
        // Turns the 1-based page of a finding into the 0-based index: page 12 becomes 11, and page
        // 0 or below is held at index 0. The viewer is then raised and focused, since the
        // statistics window is in front when this runs.
        const auto go_to = [this](int page) {
            current_page_index = std::max(0, page - 1);
            _render_page();
            raise();
            activateWindow();
            setFocus();
        };
        connect(goto_button, &QPushButton::clicked, window, [selected, go_to] {
            if (const auto at = selected(true)) go_to(at->first);
        });
        connect(rows, &QTreeWidget::itemDoubleClicked, window, [selected, go_to] {
            if (const auto at = selected(true)) go_to(at->first);
        });
        // A single click jumps only for tenuki rows, which lets them be looked through quickly;
        // other rows need a double click or the button. No box is wanted for a mere click, hence
        // selected(false).
        connect(rows, &QTreeWidget::itemClicked, window, [selected, go_to](QTreeWidgetItem *item) {
            if (item && is_tenuki(item->text(1)))
                if (const auto at = selected(false)) go_to(at->first);
        });
        // Shared by the lab and batch buttons. It cuts the selected diagram from its page and
        // returns the first match, or none after a box if nothing was selected or extracted.
        const auto item_of = [this, selected, go_to, window]() -> std::optional<RecognitionItem> {
            const auto at = selected(true);
            if (!at) return std::nullopt;
            const auto [page, position] = *at;
            const QList<RecognitionItem> items = _extract_recognition_diagrams_for_page(page, QVariant(position));
            if (items.isEmpty()) {
                toolkit::dialogs().show_warning(
                    window, QStringLiteral("Diagrams Audit"),
                    QStringLiteral("Could not extract diagram %1 from page %2.").arg(position).arg(page));
                return std::nullopt;
            }
            // The viewer moves only after a successful extraction, so a failed one leaves the
            // current page as it was.
            go_to(page);
            return items.first();
        };
        connect(open_lab, &QPushButton::clicked, window, [this, item_of] {
            if (const auto item = item_of()) _open_diagram_in_recognition_lab(*item);
        });
        // Runs the batch path on a list of just the selected diagram, with both saving to SGF
        // files and saving to the book database switched on. The quick settings box is read at the
        // click. A cancelled run shows the same totals under another title.
        connect(batch, &QPushButton::clicked, window, [this, item_of, quick, window] {
            const auto item = item_of();
            if (!item) return;
            QList<RecognitionItem> items{*item};
            RecognitionSendOptions options;
            options.interactive_profile = quick->isChecked();
            options.save_sgf_files = true;
            options.save_to_book_db = true;
            const RecognitionBatchSummary s = _batch_recognize_diagrams_to_sgf(items, options);
            toolkit::dialogs().show_info(
                window,
                s.cancelled ? QStringLiteral("Batch Recognition Cancelled") : QStringLiteral("Batch Recognition"),
                QStringLiteral(
                    "Recognized: %1\nErrors: %2\nUpdated in current book: %3\n\nOutput folder:\n%4\n\nLog:\n%5")
                    .arg(s.files_saved)
                    .arg(s.errors)
                    .arg(s.updated)
                    .arg(s.output_dir, s.log_path));
        });
        connect(refresh, &QPushButton::clicked, window, [this, state, holder, fill_audit, window] {
            try {
                // Everything is loaded into locals before the state or the table is touched, so an
                // exception from the details or the audit leaves the old content on screen.
                const QList<st::PageRun> runs = _get_book_statistics_data();
                const st::Details details = st::load_details(*book_id);
                const QList<AuditFinding> findings = _get_diagrams_audit_results();
                // The labels of the expanded cards are copied now, because the old table is about
                // to be given up.
                const QSet<QString> open = state->table ? state->table->expanded : QSet<QString>();
                if (state->table) {
                    // deleteLater takes effect only when control is back in the event loop, so the
                    // old table is hidden at once to keep it from showing beside the new one.
                    state->table->hide();
                    state->table->deleteLater();
                }
                state->runs = runs;
                state->details = details;
                state->findings = findings;
                state->table = _create_statistics_table(holder, runs, details);
                // Cards that were expanded before are toggled on the new table. A label that has
                // no card any more, for instance after the page counts changed, is skipped.
                for (const QString &label : open)
                    if (state->table->cards.contains(label)) state->table->toggle(label);
                // Must follow the assignment of state->findings, which it reads. The tenuki
                // checkbox keeps its setting across a refresh.
                fill_audit();
                // Rebuilt so that the copy button matches the refreshed window. These audit lines
                // use the form without the Var number.
                state->copy_text = st::copy_details(runs, details) + QStringLiteral("\n\nDiagrams Audit:\n") +
                                   (findings.isEmpty() ? QStringLiteral("No issues found.")
                                                       : audit_lines(findings, false));
            } catch (const std::exception &e) {
                toolkit::dialogs().show_error(window, QStringLiteral("Book Statistics"),
                                              QStringLiteral("Could not refresh statistics:\n") + core::error_text(e));
            }
        });
        // The text is read from the shared state at the click, so the copy after a refresh is the
        // new one.
        connect(copy, &QPushButton::clicked, window, [this, state] { _copy_to_clipboard(state->copy_text); });

        connect(close, &QPushButton::clicked, window, [window] { window->destroy_window(); });
        copy->setObjectName(QStringLiteral("copy_button"));
        refresh->setObjectName(QStringLiteral("refresh_button"));
        goto_button->setObjectName(QStringLiteral("goto_button"));

        notebook->add(first, QString::fromUtf8("Статистика и проверки"));
        namespace dc = editor::diagram_connections;
        dc::ConnectionsViewer map_viewer;
        map_viewer.book_id = book_id.value_or(0);
        map_viewer.settings = settings_manager.get();
        // The panel's callbacks check this pointer and not the captured viewer, so they do nothing
        // once the viewer is gone; the current page is then reported as 0, which no real page
        // uses, as pages count from 1.
        QPointer<BookViewer> self(this);
        dc::PanelHost panel_host{
            dc::ConnectionsService::of(map_viewer), [self] { return self ? self->current_page_index + 1 : 0; },
            [self](int page) {
                if (!self) return;
                try {
                    // An exception from the page change is shown here and does not travel back
                    // into the panel that made the call.
                    self->_goto_page(page);
                } catch (const std::exception &e) {
                    toolkit::dialogs().show_error(self, QStringLiteral("Go to page"), core::error_text(e));
                }
            }};
        auto *connections = new dc::DiagramConnectionsPanel(nullptr, std::move(panel_host));
        notebook->add(connections, QString::fromUtf8("Карта связей диаграмм"));
        // The map is read again each time its tab is shown.
        notebook->on_tab_changed(connections, [connections](int index) {
            // Index 1 is the map because it is added second, after the statistics tab at index 0.
            // A tab inserted before it would require changing this number.
            if (index == 1) connections->refresh();
        });
        notebook->add(_create_book_structure_panel(), QStringLiteral("Book Structure"));

        // Remembered so that the next call can destroy this window before it opens another.
        _statistics_window = window;
        window->show();
        return window;
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[BOOK_STATS] Error showing statistics: ") + core::error_text(e));
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Could not load book statistics:\n") + core::error_text(e));
        return nullptr;
    }
}

// Hands the panel the book, the settings and a set of callbacks into this viewer, then returns it
// without a parent; the caller adds it to the notebook. The callbacks capture this directly, so
// they may run only while the viewer exists.
QWidget *BookViewer::_create_book_structure_panel() {
    generator::StructurePanelViewer panel;
    panel.material.book_id = book_id.value_or(0);
    panel.material.settings_manager = settings_manager.get();
    // Takes a 1-based page and passes a 0-based one on: in a document of 200 pages, page 1 is read
    // as index 0 and page 200 as 199, while 0 and 201 give nullopt. A missing document or an unset
    // extract_page_text also gives nullopt.
    panel.material.pdf_page_text = [this](int page) -> std::optional<QString> {
        if (!doc || page < 1 || page > _doc_page_count()) return std::nullopt;
        return generator_viewer().extract_page_text ? generator_viewer().extract_page_text(pdf_path, page - 1)
                                                    : std::optional<QString>();
    };
    // At least 1 even without a document, so the panel does not receive an empty page range.
    panel.page_count = std::max(1, doc ? _doc_page_count() : 1);
    panel.current_page = current_page_index + 1;
    panel.goto_page = [this](int page) { _goto_page(page); };
    panel.generator = [this](bool show) { return generator::get_wud_book_generator(generator_viewer(), show); };
    // Held by reference, so the object made on first use is stored in generator_viewer_ and the
    // next structure panel gets the same one.
    std::shared_ptr<generator::MaterialStructurePanels> &panels = generator_viewer_.material_structure_panels;
    if (!panels) panels = std::make_shared<generator::MaterialStructurePanels>();
    panel.panels = panels;
    return new generator::BookMaterialStructurePanel(nullptr, panel);
}

} // namespace eklo::book
