/*
 * Drives the proofreading window: it takes the text from the attached host's editor, has a worker
 * thread run a proofreader on it, shows the differences side by side and writes the accepted lines
 * back. Workers get copies of their input and post events to a shared queue, which drain_queue()
 * empties on a timer. attach() is the entry for a new page, mode or host and raises _generation,
 * so late results for an earlier page are dropped. _busy marks a page run and _batch a batch; a
 * new run waits until both are clear.
 */
#include "eklo_book/editor/translator/proofread_dialog.h"

#include "eklo_book/editor/translator/proofread_tools.h"
#include "eklo_book/editor/translator/translator_auto.h"
#include "eklo_book/editor/translator/translator_providers.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/thesaurus/thesaurus_store.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

namespace eklo::book::translator {

namespace {

// Settings may be null: then the fallback is used here, and store() below does nothing. A stored
// value that is not a string also gives the fallback.
QString setting_text(BookEditorSettings *settings, const QString &key, const QString &fallback) {
    if (!settings) return fallback;
    const QJsonValue value = settings->get(key);
    return value.isString() ? value.toString() : fallback;
}

bool setting_flag(BookEditorSettings *settings, const QString &key) {
    return settings && settings->get(key).toBool(false);
}

void store(BookEditorSettings *settings, const QString &key, const QJsonValue &value) {
    if (settings) settings->set(key, value);
}

enum Tag { Changed, Removed, Added, Declined, Rejected, Note };

// Applies the tags in list order, so a later background replaces an earlier one: {Changed, Added}
// ends up green. Declined sets colour and strike-out but no background, so it can be laid over the
// others.
QTextCharFormat tagged(std::initializer_list<Tag> tags) {
    QTextCharFormat format;
    for (Tag tag : tags) switch (tag) {
        case Changed: format.setBackground(QColor("#fff4d6")); break;
        case Removed:
            format.setBackground(QColor("#f6c6c6"));
            format.setFontStrikeOut(true);
            break;
        case Added: format.setBackground(QColor("#c8ecc8")); break;
        case Declined:
            format.setForeground(QColor("#999999"));
            format.setFontStrikeOut(true);
            break;
        case Rejected:
            format.setBackground(QColor("#eeeeee"));
            format.setForeground(QColor("#777777"));
            break;
        case Note: format.setForeground(QColor("#c55a11")); break;
        }
    return format;
}

// The pane has no visible scroll bar and no text selection, because pane_scroll moves both panes
// together and eventFilter() takes the clicks.
QTextEdit *make_pane(QWidget *parent) {
    auto *pane = new QTextEdit(parent);
    pane->setReadOnly(true);
    pane->setLineWrapMode(QTextEdit::WidgetWidth);
    pane->setFont(QFont(QStringLiteral("Segoe UI"), 11));
    pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    pane->setTextInteractionFlags(Qt::NoTextInteraction);
    pane->viewport()->setCursor(Qt::ArrowCursor);
    return pane;
}

QLabel *grey(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #555555"));
    label->setWordWrap(true);
    return label;
}

} // namespace

// The order matters: build() makes the widgets that on_mode_changed() and attach() write to, and
// the queue timer starts last.
ProofreadDialog::ProofreadDialog(QWidget *parent, std::shared_ptr<ProofreadHost> host, BookEditorSettings *settings)
    : toolkit::TopWindow(parent), _settings(settings), _queue(std::make_shared<ProofreadQueue>()) {
    // Captures folder and endpoint by value and not the dialog, so a copy can run on a worker
    // after the window is gone.
    agent_maker = [folder = config_dir(settings),
                   endpoint = setting_text(settings, QStringLiteral("proofread_endpoint"), QString())](
                      const QString &engine, const QString &model, std::shared_ptr<StopEvent> stop) {
        return make_proofreader(engine, model, std::move(stop), folder, endpoint);
    };
    set_min_size(820, 460);
    // A stored geometry that is refused gives way to the default size.
    if (!set_geometry_string(setting_text(settings, QStringLiteral("proofread_geometry"), QStringLiteral("1180x720"))))
        set_geometry_string(QStringLiteral("1180x720"));
    // QTemporaryDir replaces the XXXXXX with random characters, so two windows do not share a
    // folder; on_close() removes it.
    _images = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("eklo_proofread_XXXXXX")));
    _rules = std::make_unique<RuleStore>(
        QDir(config_dir(settings)).filePath(QStringLiteral("book_proofread_rules.json")));
    build();
    on_close_request([this] { on_close(); });
    show();
    on_mode_changed();
    attach(std::move(host));
    schedule_drain();
}

// A std::thread that is still joinable when destroyed ends the program, so each one left is
// detached. Joining instead would hold up the window until the current request returns.
ProofreadDialog::~ProofreadDialog() {
    if (_stop) _stop->set();
    // A worker still running ends with its current request; it holds its own queue and stop event.
    for (std::thread &worker : _workers)
        if (worker.joinable()) worker.detach();
}

// Creates the widgets, restores the stored choices and only then connects the combo and check
// boxes, so that restoring them neither runs their handlers nor writes the settings back.
void ProofreadDialog::build() {
    auto *central = new QWidget(this);
    setCentralWidget(central);
    auto *layout = new QVBoxLayout(central);

    auto *top = new QHBoxLayout;
    mode_combo = new QComboBox(central);
    mode_combo->addItems(MODES());
    mode_combo->setMinimumContentsLength(12);
    engine_combo = new QComboBox(central);
    engine_combo->addItems(ENGINES());
    engine_combo->setMinimumContentsLength(11);
    model_combo = new QComboBox(central);
    // Editable, so a model that is not in the list can be typed in.
    model_combo->setEditable(true);
    model_combo->setMinimumContentsLength(40);
    use_pdf = new QCheckBox(QStringLiteral("Compare with PDF page"), central);
    run_button = new QPushButton(QStringLiteral("Run"), central);
    top->addWidget(new QLabel(QStringLiteral("Mode"), central));
    top->addWidget(mode_combo);
    top->addWidget(new QLabel(QStringLiteral("Engine"), central));
    top->addWidget(engine_combo);
    top->addWidget(new QLabel(QStringLiteral("Model"), central));
    top->addWidget(model_combo, 1);
    top->addWidget(use_pdf);
    top->addWidget(run_button);
    layout->addLayout(top);

    auto *tools = new QHBoxLayout;
    rules_button = new QPushButton(QStringLiteral("Rules…"), central);
    batch_button = new QPushButton(QStringLiteral("Batch…"), central);
    next_batch_button = new QPushButton(QStringLiteral("Next batch page"), central);
    teach_button = new QPushButton(QStringLiteral("Teach dictionaries…"), central);
    // Stays off until apply_accepted() has gathered something to teach.
    teach_button->setEnabled(false);
    hint_label = grey(QString(), central);
    hint_label->setMaximumWidth(640);
    for (QWidget *w : {static_cast<QWidget *>(rules_button), static_cast<QWidget *>(batch_button),
                       static_cast<QWidget *>(next_batch_button), static_cast<QWidget *>(teach_button)})
        tools->addWidget(w);
    tools->addWidget(hint_label, 1);
    layout->addLayout(tools);

    auto *panes = new QGridLayout;
    original_pane = make_pane(central);
    proposal_pane = make_pane(central);
    pane_scroll = new QScrollBar(Qt::Vertical, central);
    panes->addWidget(new QLabel(QStringLiteral("Original"), central), 0, 0);
    panes->addWidget(new QLabel(QStringLiteral("Proposal"), central), 0, 1);
    panes->addWidget(original_pane, 1, 0);
    panes->addWidget(proposal_pane, 1, 1);
    panes->addWidget(pane_scroll, 1, 2);
    panes->setColumnStretch(0, 1);
    panes->setColumnStretch(1, 1);
    layout->addLayout(panes, 1);
    for (QTextEdit *pane : {original_pane, proposal_pane}) {
        // Mouse events arrive at the viewport and not at the QTextEdit itself, so the filter sits
        // there.
        pane->viewport()->installEventFilter(this);
        QScrollBar *own = pane->verticalScrollBar();
        // The shared bar covers the longer pane: maxima of 300 and 500 give a range of 0 to 500.
        connect(own, &QScrollBar::rangeChanged, this, [this] {
            QScrollBar *s = proposal_pane->verticalScrollBar();
            const int top = std::max(s->maximum(), original_pane->verticalScrollBar()->maximum());
            pane_scroll->setRange(0, top);
            pane_scroll->setPageStep(s->pageStep());
        });
        // Scrolling one pane, by wheel for instance, moves the other and the shared bar along.
        // setValue() emits nothing when the value stays the same, so the mirrored calls die out
        // once the bars agree.
        connect(own, &QScrollBar::valueChanged, this, [this](int value) {
            for (QTextEdit *p : {original_pane, proposal_pane})
                if (p->verticalScrollBar()->value() != value) p->verticalScrollBar()->setValue(value);
            if (pane_scroll->value() != value) pane_scroll->setValue(value);
        });
    }
    connect(pane_scroll, &QScrollBar::valueChanged, this, [this](int value) {
        for (QTextEdit *p : {original_pane, proposal_pane}) p->verticalScrollBar()->setValue(value);
    });

    status_label = new QLabel(QStringLiteral("Choose a mode and press Run."), central);
    status_label->setWordWrap(true);
    status_label->setMaximumWidth(1100);
    layout->addWidget(status_label);

    auto *review = new QHBoxLayout;
    accept_all_button = new QPushButton(QStringLiteral("Accept all"), central);
    decline_all_button = new QPushButton(QStringLiteral("Decline all"), central);
    apply_button = new QPushButton(QStringLiteral("Apply accepted"), central);
    apply_button->setEnabled(false);
    auto_run = new QCheckBox(QStringLiteral("Run on each new page automatically"), central);
    review->addWidget(accept_all_button);
    review->addWidget(decline_all_button);
    review->addWidget(apply_button);
    review->addWidget(auto_run);
    review->addWidget(
        grey(QStringLiteral("Click a changed line to accept or decline it; ⚑ marks a line to check."), central), 1);
    layout->addLayout(review);

    auto *bottom = new QHBoxLayout;
    save_button = new QPushButton(QStringLiteral("Save All Languages"), central);
    previous_button = new QPushButton(QStringLiteral("Previous"), central);
    next_button = new QPushButton(QStringLiteral("Next Page"), central);
    close_button = new QPushButton(QStringLiteral("Close"), central);
    bottom->addWidget(save_button);
    bottom->addWidget(previous_button);
    bottom->addWidget(next_button);
    bottom->addStretch(1);
    bottom->addWidget(close_button);
    layout->addLayout(bottom);

    const QString stored_mode = setting_text(_settings, QStringLiteral("proofread_mode"), QStringLiteral("Proofread"));
    // indexOf() gives -1 for a stored name that is not in the list, and max() turns that into the
    // first entry. The engine below is restored the same way.
    mode_combo->setCurrentIndex(std::max<qsizetype>(0, MODES().indexOf(stored_mode)));
    const QString stored_engine = setting_text(_settings, QStringLiteral("proofread_engine"), ENGINES().first());
    engine_combo->setCurrentIndex(std::max<qsizetype>(0, ENGINES().indexOf(stored_engine)));
    // Called by hand because the signal is connected further down; it fills the model list.
    on_engine_changed();
    use_pdf->setChecked(setting_flag(_settings, QStringLiteral("proofread_use_pdf")));
    auto_run->setChecked(setting_flag(_settings, QStringLiteral("proofread_auto_run")));

    // Stored batch results depend on the mode, so the page is attached again, which also stops a
    // page run in progress.
    connect(mode_combo, &QComboBox::currentIndexChanged, this, [this] {
        on_mode_changed();
        attach(_host);
    });
    connect(engine_combo, &QComboBox::currentIndexChanged, this, [this] { on_engine_changed(); });
    connect(use_pdf, &QCheckBox::toggled, this,
            [this](bool on) { store(_settings, QStringLiteral("proofread_use_pdf"), on); });
    connect(auto_run, &QCheckBox::toggled, this,
            [this](bool on) { store(_settings, QStringLiteral("proofread_auto_run"), on); });
    connect(run_button, &QPushButton::clicked, this, [this] { run_clicked(); });
    connect(rules_button, &QPushButton::clicked, this, [this] { open_rules(); });
    connect(batch_button, &QPushButton::clicked, this, [this] { open_batch(); });
    connect(next_batch_button, &QPushButton::clicked, this, [this] { next_batch_page(); });
    connect(teach_button, &QPushButton::clicked, this, [this] { open_teach(); });
    connect(accept_all_button, &QPushButton::clicked, this, [this] { accept_all(); });
    connect(decline_all_button, &QPushButton::clicked, this, [this] { decline_all(); });
    connect(apply_button, &QPushButton::clicked, this, [this] { apply_accepted(); });
    // The argument is the page step: 0 saves and stays, -1 and 1 save and move.
    connect(save_button, &QPushButton::clicked, this, [this] { save_and_move(0); });
    connect(previous_button, &QPushButton::clicked, this, [this] { save_and_move(-1); });
    connect(next_button, &QPushButton::clicked, this, [this] { save_and_move(1); });
    connect(close_button, &QPushButton::clicked, this, [this] { on_close(); });
    auto *save_key = new QShortcut(QKeySequence(QStringLiteral("Ctrl+S")), this);
    connect(save_key, &QShortcut::activated, this, [this] { save_and_move(0); });
}

QString ProofreadDialog::mode() const { return mode_combo->currentText(); }
QString ProofreadDialog::engine() const { return engine_combo->currentText(); }
QString ProofreadDialog::status() const { return status_label->text(); }
// Empty when the folder could not be made or when on_close() has already removed it.
QString ProofreadDialog::image_folder() const { return _images && _images->isValid() ? _images->path() : QString(); }

void ProofreadDialog::set_status(const QString &text) { status_label->setText(text); }

void ProofreadDialog::on_mode_changed() {
    store(_settings, QStringLiteral("proofread_mode"), mode());
    hint_label->setText(mode_hint(mode()));
}

// Refills the model list for the chosen engine. Each engine has its own settings key, so switching
// back brings up the model it last ran with; without a stored one the first listed model is taken.
void ProofreadDialog::on_engine_changed() {
    const QString name = engine();
    const QList<QPair<QString, QString>> models = PROOFREAD_MODELS().value(name);
    model_combo->clear();
    // The pairs hold the id first and the text to show second.
    for (const auto &model : models) model_combo->addItem(model.second);
    const QString fallback = models.isEmpty() ? QString() : models.first().first;
    model_combo->setCurrentText(model_text(name, setting_text(_settings, engine_model_key(name), fallback)));
}

// The box holds display text, while runs and settings use the id.
QString ProofreadDialog::model_id() const { return model_from_text(engine(), model_combo->currentText()); }

// Changes the button's label only; the state itself is in _busy and _batch.
void ProofreadDialog::set_running(bool running) {
    run_button->setText(running ? QStringLiteral("Stop") : QStringLiteral("Run"));
}

void ProofreadDialog::refresh_title() {
    if (!_host) return;
    const QString page = _host->page() ? QString::number(*_host->page()) : QString();
    setWindowTitle(QStringLiteral("Proofread — page %1 — %2 — %3")
                       .arg(page, language_name(_host->language()),
                            _host->edit_page() ? QStringLiteral("Edit Page") : QStringLiteral("text window")));
}

// Opens the store for the book attached now. A host without a book uses number 0, as the runs and
// the rules do.
std::unique_ptr<BatchStore> ProofreadDialog::batch_store() const {
    const qint64 book = _host && _host->book_id() ? *_host->book_id() : 0;
    return std::make_unique<BatchStore>(QDir(config_dir(_settings)).filePath(QStringLiteral("proofread_sessions")),
                                        int(book));
}

// Binds the window to a host and loads its current page; it is also called with the same host to
// reload after a mode change or a finished batch. Choices not yet applied are dropped. Once the
// window is closed it does nothing.
void ProofreadDialog::attach(std::shared_ptr<ProofreadHost> host) {
    if (_closed || !host) return;
    _host = std::move(host);
    // From here on, results and delayed starts that carry the old number are ignored.
    ++_generation;
    // A page run is told to stop and given up at once, without waiting for its thread. A batch is
    // not tied to the page in view and goes on, so the button keeps its Stop label.
    if (_busy) {
        if (_stop) _stop->set();
        _busy = false;
        if (!_batch) set_running(false);
    }
    // Undoes what detach() disabled.
    for (QPushButton *b : {save_button, previous_button, next_button, run_button}) b->setEnabled(true);
    refresh_title();
    const QString text = _host->editor() ? _host->editor()->toPlainText() : QString();
    reset_panes(text);
    const std::optional<int> page = _host->page();
    const QString language = _host->language();
    std::optional<ProofreadResult> stored;
    // A store that cannot be read counts as having no result, so the page still opens.
    if (page) try {
            stored = batch_store()->get(*page, language, mode(), text);
        } catch (const core::Error &) {
        }
    if (stored) {
        show_result(*stored, text);
        // show_result() has just written its own status, which is kept behind the note about the
        // batch.
        set_status(QStringLiteral("Batch result from %1 (%2). ").arg(stored->created, stored->engine) + status());
        return;
    }
    set_status(QStringLiteral("Choose a mode and press Run."));
    if (!auto_run->isChecked() || text.trimmed().isEmpty() || !page) return;
    const auto key = std::make_tuple(_host->book_id().value_or(0), *page, language, mode());
    // The same book, page, language and mode do not start a second automatic run in a row, so a
    // reload does not send the page again.
    if (_last_auto_key == key) return;
    const int generation = _generation;
    // The 400 ms pause lets quick paging pass: each attach() raises _generation, so only the page
    // where the user stays gets a run. The key is stored when the run starts and not when it is
    // planned, so a start that was skipped can come again later.
    after(400, [this, generation, key] {
        if (generation != _generation || _busy || _batch) return;
        _last_auto_key = key;
        start_run();
    });
}

// Ignores a host other than the current one, so an old text window that closes late cannot cut off
// its successor. Raising _generation drops results that are still on their way.
void ProofreadDialog::detach(const ProofreadHost *host) {
    if (!_host || _host.get() != host) return;
    _host.reset();
    ++_generation;
    if (_stop) _stop->set();
    _busy = false;
    set_running(false);
    apply_button->setEnabled(false);
    for (QPushButton *b : {save_button, previous_button, next_button, run_button}) b->setEnabled(false);
    set_status(QStringLiteral("The text window is closed."));
}

// Forgets the review of the previous text. _learned is left alone, since it gathers across pages.
void ProofreadDialog::reset_panes(const QString &text) {
    _source = text;
    _changes.clear();
    _rejections.clear();
    _notes.clear();
    _accepted.clear();
    apply_button->setEnabled(false);
    redraw();
}

// Collects the extra input that the current mode needs, reading it from the host before any thread
// starts. start_run() and run_batch() share it, the latter without an image. Calls in here may
// throw, and both callers catch that and show the message.
std::optional<ProofreadOptions> ProofreadDialog::page_options(const QString &text, const QString &language, int page,
                                                              const std::optional<QString> &image) {
    ProofreadOptions options;
    const QString m = mode();
    const int book = int(_host->book_id().value_or(0));
    if (RULE_MODES().contains(m)) options.rules = _rules->for_book(book, m, language);
    options.image = image;
    if (m == QLatin1String("Moves")) {
        options.first_colour = _host->first_colour(language, text, page);
        if (_host->offers_diagram_marks()) options.diagrams = _host->diagram_marks(page);
    }
    // Asked for anew on each call, which in a batch means once per page, and narrowed by the
    // page's text and language.
    if (m == QLatin1String("Terminology"))
        options.terminology = relevant_terms(
            text,
            thesaurus::load_thesaurus(thesaurus::thesaurus_path(_settings ? _settings->config_file()
                                                                          : QStringLiteral("book_editor_config.json"))),
            language);
    return options;
}

// One button runs and stops. The stop is only requested here: _busy or _batch stays set until the
// worker's event arrives, so a second click does not start another run meanwhile.
void ProofreadDialog::run_clicked() {
    if (_busy || _batch) {
        if (_stop) _stop->set();
        set_status(QStringLiteral("Stopping after the current request…"));
        return;
    }
    start_run();
}

// Starts a page run on a snapshot of the editor's text. The page image and the options, which may
// fail, are prepared before _busy is set, so an error there leaves the window idle with the old
// review still in place.
void ProofreadDialog::start_run() {
    if (!_host) return;
    refresh_title();
    const QString text = _host->editor() ? _host->editor()->toPlainText() : QString();
    const QString language = _host->language();
    const int page = _host->page().value_or(0);
    if (text.trimmed().isEmpty()) {
        set_status(QStringLiteral("This language has no text on this page."));
        return;
    }
    const QString engine_name = engine(), model = model_id();
    // Stored when a run starts and not when a choice is made, so a model that was merely looked at
    // is not remembered.
    store(_settings, QStringLiteral("proofread_engine"), engine_name);
    store(_settings, engine_model_key(engine_name), model);
    ProofreadOptions options;
    try {
        std::optional<QString> image;
        if (use_pdf->isChecked())
            image = render_page_image(_host->pdf_path(), page, image_folder(), _host->pdf_passwords());
        options = *page_options(text, language, page, image);
    } catch (const std::exception &e) {
        set_status(failure_message(e));
        return;
    }
    _busy = true;
    set_running(true);
    reset_panes(text);
    set_status(options.image ? QStringLiteral("%1 with %2 and the PDF page…").arg(mode(), engine_name)
                             : QStringLiteral("%1 with %2…").arg(mode(), engine_name));
    // A fresh event for each run: the previous one may already be set and would stop this run too.
    _stop = std::make_shared<StopEvent>();
    // Takes the current _generation along, the number that drain_queue() compares before it shows
    // a result.
    PageRun run{_generation,
                int(_host->book_id().value_or(0)),
                page,
                text,
                language,
                mode(),
                engine_name,
                options,
                QDir(config_dir(_settings)).filePath(QStringLiteral("proofread_sessions"))};
    // The factory and the thread hold copies and shared pointers and do not capture `this`, so
    // they can outlive the window.
    ProofreaderFactory factory = [maker = agent_maker, engine_name, model, stop = _stop] {
        return maker(engine_name, model, stop);
    };
    _workers.emplace_back([run, factory, stop = _stop, queue = _queue] { run_page(run, factory, stop, *queue); });
}

void ProofreadDialog::show_result(const ProofreadResult &result, const QString &source) {
    _source = source;
    _changes.clear();
    _rejections.clear();
    _notes = result.notes;
    _accepted.clear();
    for (const ProofreadChange &c : result.changes) {
        _changes.insert(c.line, c);
        if (!result.unchecked.contains(c.line)) _accepted.insert(c.line);
    }
    for (const ProofreadRejection &r : result.rejected) _rejections.insert(r.line, r);
    redraw();
    set_status(result_status(result));
    // Lines count from 1, so 0 means there is no change. The map is sorted by line, so firstKey()
    // is the topmost change.
    int first = 0;
    if (!_changes.isEmpty()) first = _changes.firstKey();
    if (first) scroll_to_line(first);
    apply_button->setEnabled(!_changes.isEmpty());
}

// Rebuilds both panes from _source and the review state. Each source line starts a new block on
// both sides, and clicks and scroll_to_line() rely on this: block number plus 1 is the line
// number.
void ProofreadDialog::redraw() {
    // Clearing the panes loses their scroll position, so it is noted here and put back at the end.
    const int top = proposal_pane->verticalScrollBar()->value();
    original_pane->clear();
    proposal_pane->clear();
    QTextCursor left(original_pane->document()), right(proposal_pane->document());
    const QTextCharFormat plain;
    const QStringList lines = _source.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int n = int(i + 1);
        if (i) {
            left.insertText(QStringLiteral("\n"), plain);
            right.insertText(QStringLiteral("\n"), plain);
        }
        const QString &line = lines[i];
        if (_changes.contains(n)) {
            const ProofreadChange &c = _changes[n];
            const bool declined = !_accepted.contains(n);
            // No new text means that the proposal deletes the line; the placeholder keeps the
            // right pane level with the left.
            if (!c.new_line) {
                left.insertText(line, tagged({Changed, Removed}));
                right.insertText(QStringLiteral("⌫ line removed"),
                                 declined ? tagged({Changed, Added, Declined}) : tagged({Changed, Added}));
            } else {
                const WordDiff diff = word_diff(c.old_line, *c.new_line);
                for (const DiffPart &p : diff.old_parts)
                    left.insertText(p.text, p.changed ? tagged({Changed, Removed}) : tagged({Changed}));
                for (const DiffPart &p : diff.new_parts) {
                    QTextCharFormat f = p.changed ? tagged({Changed, Added}) : tagged({Changed});
                    // merge() adds the grey strike-out and leaves the background as it is, so a
                    // declined change can still be told from plain text.
                    if (declined) f.merge(tagged({Declined}));
                    right.insertText(p.text, f);
                }
            }
            if (_notes.contains(n)) right.insertText(QStringLiteral("  ⚑"), tagged({Note}));
        } else if (_rejections.contains(n)) {
            const ProofreadRejection &r = _rejections[n];
            left.insertText(line, tagged({Rejected}));
            right.insertText(QStringLiteral("[%1] %2").arg(r.reason, r.proposal.trimmed()), tagged({Rejected}));
        } else {
            left.insertText(line, plain);
            right.insertText(line, plain);
        }
    }
    for (QTextEdit *p : {original_pane, proposal_pane}) p->verticalScrollBar()->setValue(top);
}

// Blocks count from 0 and lines from 1. The block's top in document coordinates serves as the
// scroll value, which Qt limits to the bar's range near the end of the text.
void ProofreadDialog::scroll_to_line(int line) {
    const QTextBlock block = proposal_pane->document()->findBlockByNumber(line - 1);
    if (!block.isValid()) return;
    QTextCursor cursor(block);
    const int y = int(proposal_pane->document()->documentLayout()->blockBoundingRect(block).top());
    proposal_pane->verticalScrollBar()->setValue(y);
}

// Turns a mouse press on either pane into a click on a source line. The filter is on the viewport,
// so the event's position is already in the coordinates that cursorForPosition() expects.
bool ProofreadDialog::eventFilter(QObject *watched, QEvent *event) {
    for (QTextEdit *pane : {original_pane, proposal_pane}) {
        if (!pane || watched != pane->viewport()) continue;
        if (event->type() == QEvent::MouseButtonPress) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            click_line(pane->cursorForPosition(mouse->position().toPoint()).blockNumber() + 1);
            return true;
        }
        // Swallowed so that the text edit does not react. The second press of a double click
        // arrives as MouseButtonDblClick, so a double click toggles a line once and not twice.
        if (event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::MouseMove ||
            event->type() == QEvent::MouseButtonRelease)
            return true;
    }
    return toolkit::TopWindow::eventFilter(watched, event);
}

void ProofreadDialog::click_line(int line) {
    if (_rejections.contains(line)) {
        set_status(QStringLiteral("Line %1 was rejected: %2. Edit it manually if needed.")
                       .arg(line)
                       .arg(_rejections[line].reason));
        return;
    }
    if (!_changes.contains(line)) return;
    const bool now = !_accepted.contains(line);
    if (now) _accepted.insert(line);
    else _accepted.remove(line);
    redraw();
    QString text = QStringLiteral("Line %1 %2; %3 of %4 accepted.")
                       .arg(line)
                       .arg(now ? QStringLiteral("accepted") : QStringLiteral("declined"))
                       .arg(_accepted.size())
                       .arg(_changes.size());
    if (_notes.contains(line)) text += u' ' + _notes[line];
    set_status(text);
}

// Takes in every change, including those that show_result() left out as unchecked.
void ProofreadDialog::accept_all() {
    if (_changes.isEmpty()) return;
    _accepted = QSet<int>(_changes.keyBegin(), _changes.keyEnd());
    redraw();
    set_status(QStringLiteral("%1 of %2 accepted.").arg(_accepted.size()).arg(_changes.size()));
}

// The changes stay in view, so single lines can still be accepted by a click.
void ProofreadDialog::decline_all() {
    if (_changes.isEmpty()) return;
    _accepted.clear();
    redraw();
    set_status(QStringLiteral("0 of %1 accepted.").arg(_changes.size()));
}

// Works on the editor's text as it is now and not on _source, so typing done since the run is
// respected; lines that no longer fit are counted as skipped. The page itself is not saved here.
void ProofreadDialog::apply_accepted() {
    if (!_host) return;
    if (_accepted.isEmpty()) {
        set_status(QStringLiteral("Accept at least one change."));
        return;
    }
    QPlainTextEdit *editor = _host->editor();
    if (!editor) return;
    const AppliedChanges out = apply_changes(editor->toPlainText(), _changes.values(), _accepted);
    // One edit of the whole text, so that the editor can undo it in one step.
    QTextCursor cursor(editor->document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(out.text);
    _learned << out.learned;
    if (out.skipped)
        toolkit::dialogs().show_warning(
            this, QStringLiteral("Proofread"),
            QStringLiteral("%1 line(s) were edited after the run and were skipped.").arg(out.skipped));
    // The saved batch result has been used, so it is removed and not offered again. A failure is
    // ignored, because the editor already has the changes.
    if (const std::optional<int> page = _host->page()) try {
            batch_store()->discard(*page, _host->language(), mode());
        } catch (const core::Error &) {
        }
    // The old line numbers no longer fit the new text. Clearing _accepted also keeps
    // save_and_move() from asking about the same changes again.
    reset_panes(editor->toPlainText());
    teach_button->setEnabled(!_learned.isEmpty());
    set_status(QStringLiteral("%1 change(s) applied. Save the page to keep them.").arg(out.applied));
}

// Offers to apply accepted changes, then has the host save and move by page_step. Cancel leaves
// everything as it was; No saves without the changes.
void ProofreadDialog::save_and_move(int page_step) {
    if (!_host) return;
    if (!_accepted.isEmpty()) {
        const std::optional<bool> answer = toolkit::dialogs().ask_yes_no_cancel(
            this, QStringLiteral("Proofread"),
            QStringLiteral("Apply %1 accepted change(s) before saving?").arg(_accepted.size()));
        if (!answer) return;
        if (*answer) apply_accepted();
    }
    // The local pointer keeps the host alive should _host be replaced during the save, and the
    // comparison afterwards keeps this function from touching a closed window or one that has
    // moved to another host.
    const std::shared_ptr<ProofreadHost> host = _host;
    host->save(page_step, true);
    if (_host == host && !_closed) {
        refresh_title();
        reset_panes(host->editor() ? host->editor()->toPlainText() : QString());
        if (page_step == 0) set_status(QStringLiteral("Page saved."));
    }
}

// Turns the target page into a step: from page 12 to page 9 it is -3. The current page is saved on
// the way. Without a page number, or when already there, nothing happens.
void ProofreadDialog::goto_page(int page) {
    if (!_host || !_host->page() || page == *_host->page()) return;
    save_and_move(page - *_host->page());
}

// Goes to the first pending page after the current one, or else back to the start of the list:
// with 3, 8 and 15 pending, page 8 leads to 15 and page 15 to 3. This relies on the list being in
// ascending order.
void ProofreadDialog::next_batch_page() {
    if (!_host) return;
    QList<int> pages;
    try {
        pages = batch_store()->pending_pages(_host->language(), mode());
    } catch (const core::Error &e) {
        set_status(e.message());
        return;
    }
    if (pages.isEmpty()) {
        set_status(QStringLiteral("No saved batch results for this mode and language."));
        return;
    }
    const int current = _host->page().value_or(0);
    int target = pages.first();
    for (int p : pages)
        if (p > current) {
            target = p;
            break;
        }
    goto_page(target);
}

// Runs the current mode over a range of pages on one worker. All that comes from the host is read
// here, before the thread starts, so the worker needs no host and the user can turn pages
// meanwhile.
void ProofreadDialog::run_batch(int first, int last, bool skip_done) {
    if (!_host || _busy || _batch) return;
    const QString language = _host->language(), engine_name = engine(), model = model_id();
    BatchRun run;
    run.book_id = int(_host->book_id().value_or(0));
    run.language = language;
    run.mode = mode();
    run.engine = engine_name;
    run.use_pdf = use_pdf->isChecked();
    run.image_dir = image_folder();
    run.batch_dir = QDir(config_dir(_settings)).filePath(QStringLiteral("proofread_sessions"));
    try {
        const QMap<int, QString> texts = _host->page_texts(first, last, language);
        run.pdf_path = _host->pdf_path();
        run.passwords = _host->pdf_passwords();
        const std::unique_ptr<BatchStore> stored = batch_store();
        for (auto it = texts.begin(); it != texts.end(); ++it) {
            if (it.value().trimmed().isEmpty()) continue;
            // The page's present text is part of the lookup, along with page, language and mode.
            if (skip_done && stored->has(it.key(), language, run.mode, it.value())) continue;
            // No image is rendered at this point; the PDF path, passwords and image folder travel
            // with the run instead.
            run.jobs.append({it.key(), it.value(), *page_options(it.value(), language, it.key(), std::nullopt)});
        }
    } catch (const std::exception &e) {
        set_status(failure_message(e));
        return;
    }
    if (run.jobs.isEmpty()) {
        set_status(QStringLiteral("Nothing to do: the pages are empty or already have batch results."));
        return;
    }
    _batch = true;
    set_running(true);
    _stop = std::make_shared<StopEvent>();
    ProofreaderFactory factory = [maker = agent_maker, engine_name, model, stop = _stop] {
        return maker(engine_name, model, stop);
    };
    _workers.emplace_back([run, factory, stop = _stop, queue = _queue] { run_batch_jobs(run, factory, stop, *queue); });
}

// Plans itself again after each pass, so the queue is read about every 150 ms until on_close()
// cancels it.
void ProofreadDialog::schedule_drain() {
    after(150, [this] {
        drain_queue();
        schedule_drain();
    });
}

// The one place where workers' events reach the widgets.
void ProofreadDialog::drain_queue() {
    if (_closed) return;
    for (const ProofreadEvent &event : _queue->take_all()) {
        // Handled before the generation check, because a batch counts whichever page is in view.
        if (event.kind == QLatin1String("batch")) {
            set_status(event.text);
            if (event.finished) {
                _batch = false;
                set_running(false);
                if (_host) {
                    // Attaching again shows a new result for the page in view, if there is one.
                    // The status is then set a second time, since attach() overwrites it.
                    attach(_host);
                    set_status(event.text);
                }
            }
            continue;
        }
        // Comes from a run that attach() or detach() has given up; handling it would also clear
        // the _busy of a newer run.
        if (event.generation != _generation) continue;
        _busy = false;
        set_running(false);
        if (event.kind == QLatin1String("error")) set_status(event.text);
        else if (event.result) show_result(*event.result, event.text);
    }
}

// Blocks until the workers have ended, without asking them to stop. Their events stay in the queue
// for drain_queue().
void ProofreadDialog::wait_for_workers() {
    for (std::thread &worker : _workers)
        if (worker.joinable()) worker.join();
    _workers.clear();
}

// Takes effect once: the flag turns later calls away, and attach() and drain_queue() check it too.
// The stop request and the cancelled timers come before the teardown, so no delayed call meets a
// window that is going away.
void ProofreadDialog::on_close() {
    if (_closed) return;
    _closed = true;
    if (_stop) _stop->set();
    toolkit::scheduler().cancel_all(this);
    // The geometry is read while the window still exists, and a failure to store it must not keep
    // the window open.
    try {
        store(_settings, QStringLiteral("proofread_geometry"), geometry_string());
    } catch (const std::exception &) {
    }
    _images.reset(); // removes the folder with its page images
    destroy_window();
}

// Book 0 stands for a host without a book, the same number that page_options() looks rules up by.
void ProofreadDialog::open_rules() {
    if (!_host) return;
    new RulesDialog(this, *_rules, int(_host->book_id().value_or(0)));
}

// Hands over what apply_accepted() has gathered so far, which may come from several pages.
void ProofreadDialog::open_teach() {
    if (!_host || _learned.isEmpty()) return;
    new TeachDialog(*this, _host, _learned);
}

// Refused during a run, as run_batch() itself does, so the dialog does not open for nothing.
void ProofreadDialog::open_batch() {
    if (!_host || _busy || _batch) return;
    new BatchDialog(*this);
}

} // namespace eklo::book::translator
