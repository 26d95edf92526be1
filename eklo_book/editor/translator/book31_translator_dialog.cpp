/*
 * Shows one PDF page of the book at a time as a list of OCR slots, with the scan fragment, the
 * corrected Japanese and the English and Ukrainian drafts of the selected slot. The review and
 * draft records in memory are the working copy: _select() moves a slot into the widgets,
 * _collect_current() moves it back, and _save() writes the records to the work folder. Recognition
 * and translation run on a worker thread that works on files only. Its outcome goes through a
 * locked queue to a timer on the window's thread, which reloads the page from those files.
 */
#include "eklo_book/editor/translator/book31_translator_dialog.h"

#include "eklo_book/book_workflows/japanese_book_pilot.h"
#include "eklo_book/editor/translator/translator_dialog.h"
#include "eklo_core/data_dirs.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/scheduler.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMutex>
#include <QPixmap>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

namespace eklo::book::translator {

using core::OrderedJson;
namespace wf = workflows;

namespace {

// Upper limit for the page field. The error text in _open_page() spells the number out, so both
// have to change together.
constexpr int LAST_PAGE = 1116;
const QString TITLE = QStringLiteral("Book 31");

// A missing key or a value that is not a boolean counts as false, so incomplete records need no
// check by the caller.
bool is_true(const OrderedJson &record, const char *key) {
    const OrderedJson *v = record.find(QString::fromLatin1(key));
    return v && v->scalar.isBool() && v->scalar.toBool();
}

// Gives an empty text for a missing key or a value of another type, numbers included; row and
// column are therefore turned into text in another way in the slot list.
QString text_of(const OrderedJson &record, const char *key) {
    const OrderedJson *v = record.find(QString::fromLatin1(key));
    return v && v->scalar.isString() ? v->scalar.toString() : QString();
}

// Adds a titled text box of fixed height and returns the edit, which its group box owns. The
// height is the given lines plus frame and margin: 5 lines at a spacing of 16 with a frame of 1
// give 80 + 2 + 8 = 90 pixels.
QPlainTextEdit *panel(QVBoxLayout *into, const QString &title, int lines, bool read_only) {
    auto *box = new QGroupBox(title);
    auto *layout = new QVBoxLayout(box);
    auto *edit = new QPlainTextEdit;
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    edit->setUndoRedoEnabled(true);
    edit->setReadOnly(read_only);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 2 * edit->frameWidth() + 8);
    layout->addWidget(edit);
    into->addWidget(box);
    return edit;
}

// The recognition step used when the setup brings none of its own. It is called on the worker
// thread, so it must not touch widgets.
void default_pilot_page(const QString &source, const QString &pilot_dir, int page) {
    wf::PilotOptions options;
    options.ocr = true;
    options.force = true;
    wf::run_pilot(source, pilot_dir, {page}, options);
}

} // namespace

// Decides whether the open book gets this window and where its files lie. An empty book31_book_id
// means book 31, while "42" means book 42 alone. The source folder comes from the setting, then
// from the environment variable; with neither, there is no setup.
std::optional<Book31Setup> book31_setup(const TranslatorHost &host) {
    const QString named = host.setting(QStringLiteral("book31_book_id")).trimmed();
    bool ok = !named.isEmpty();
    const qint64 book = ok ? named.toLongLong(&ok) : 31;
    // A text that is not a number converts to 0, so the failed conversion is tested by itself and
    // cannot match a host whose book id is 0.
    if ((!named.isEmpty() && !ok) || host.book_id() != book) return std::nullopt;
    QString folder = host.setting(QStringLiteral("book31_source")).trimmed();
    if (folder.isEmpty()) folder = qEnvironmentVariable("EKLO_BOOK31_SOURCE").trimmed();
    if (folder.isEmpty()) return std::nullopt;
    const QString data = core::user_data_dir(QStringLiteral("eklo_book"));
    Book31Setup setup;
    setup.source = folder;
    setup.pilot_dir = data + QStringLiteral("/output/book31_pilot");
    setup.work_dir = data + QStringLiteral("/output/book31_translation");
    return setup;
}

// Queue between the worker and the window. Both hold it through a shared pointer, so a task that
// ends after the window is gone still has a place to put its result.
struct Book31TranslatorDialog::Events {
    struct Item {
        std::function<void()> done; // absent on failure
        QString error;
    };
    QMutex mutex;
    QList<Item> items;
    void put(Item item) {
        QMutexLocker lock(&mutex);
        items << std::move(item);
    }
    QList<Item> take() {
        QMutexLocker lock(&mutex);
        // Empties the queue under the lock and hands the items over, so their callbacks run later
        // without holding it and a worker can go on adding.
        return std::exchange(items, {});
    }
};

// The three folders are copied from setup before it is moved into setup_. Members are initialised
// in the order of their declaration, so setup_ has to be declared after them.
Book31TranslatorDialog::Book31TranslatorDialog(TranslatorHost &viewer_, Book31Setup setup)
    : QDialog(viewer_.window()), viewer(viewer_), source(setup.source), pilot_dir(setup.pilot_dir),
      work_dir(setup.work_dir), setup_(std::move(setup)), events_(std::make_shared<Events>()) {
    if (!setup_.pilot_page) setup_.pilot_page = default_pilot_page;
    setObjectName(QStringLiteral("Book31TranslatorDialog"));
    setWindowTitle(QStringLiteral("Book 31 — Japanese OCR / EN + UK Translator"));
    resize(1450, 950);
    setMinimumSize(1000, 680);

    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("PDF page")));
    page_entry_ = new QLineEdit;
    page_entry_->setFixedWidth(page_entry_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 7 + 12);
    bar->addWidget(page_entry_);
    open_ = new QPushButton(QStringLiteral("Open"));
    recognize_ = new QPushButton(QStringLiteral("Recognize OCR"));
    save_ = new QPushButton(QStringLiteral("Save review"));
    translate_ = new QPushButton(QStringLiteral("Translate EN + UK"));
    for (QPushButton *b : {open_, recognize_, save_, translate_}) {
        // In a dialog, push buttons are auto-default, and Return in the page field would also
        // click one of them. Return is meant to reach only the returnPressed connection below.
        b->setAutoDefault(false);
        bar->addWidget(b);
    }
    status_ = new QLabel;
    bar->addWidget(status_, 1);
    layout->addLayout(bar);

    auto *split = new QSplitter(Qt::Horizontal);
    scan_ = new QLabel(QStringLiteral("Open a page to see its scan"));
    scan_->setAlignment(Qt::AlignCenter);
    split->addWidget(scan_);
    auto *right = new QWidget;
    auto *column = new QVBoxLayout(right);
    auto *slot_row = new QHBoxLayout;
    slots_ = new QListWidget;
    slots_->setFixedHeight(slots_->fontMetrics().lineSpacing() * 6 + 2 * slots_->frameWidth() + 8);
    slot_row->addWidget(slots_, 1);
    auto *slot_boxes = new QVBoxLayout;
    reviewed_ = new QCheckBox(QStringLiteral("JA checked against scan"));
    omit_ = new QCheckBox(QStringLiteral("No text in slot"));
    slot_boxes->addWidget(reviewed_);
    slot_boxes->addWidget(omit_);
    slot_boxes->addStretch();
    slot_row->addLayout(slot_boxes);
    column->addLayout(slot_row);
    // Read-only because the recognised text is the reference for the correction;
    // _collect_current() does not write it back.
    raw_ = panel(column, QStringLiteral("Raw OCR"), 5, true);
    japanese_ = panel(column, QStringLiteral("Corrected Japanese"), 9, false);
    english_ = panel(column, QStringLiteral("English draft"), 7, false);
    ukrainian_ = panel(column, QStringLiteral("Ukrainian draft"), 7, false);
    auto *draft_boxes = new QHBoxLayout;
    en_checked_ = new QCheckBox(QStringLiteral("English checked"));
    uk_checked_ = new QCheckBox(QStringLiteral("Ukrainian checked"));
    draft_boxes->addWidget(en_checked_);
    draft_boxes->addWidget(uk_checked_);
    draft_boxes->addStretch();
    column->addLayout(draft_boxes);
    column->addStretch();
    // The four text panels need some 810 pixels: they scroll on a smaller screen.
    auto *right_scroll = new QScrollArea;
    right_scroll->setWidgetResizable(true);
    right_scroll->setFrameShape(QFrame::NoFrame);
    right_scroll->setWidget(right);
    split->addWidget(right_scroll);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);

    // A damaged work file or a failed write shows its message in the status text.
    const auto guarded = [this](void (Book31TranslatorDialog::*operation)()) {
        return [this, operation] {
            try {
                (this->*operation)();
            } catch (const std::exception &e) {
                _status(core::error_text(e));
            }
        };
    };
    connect(open_, &QPushButton::clicked, this, guarded(&Book31TranslatorDialog::_open_page));
    connect(page_entry_, &QLineEdit::returnPressed, this, guarded(&Book31TranslatorDialog::_open_page));
    connect(recognize_, &QPushButton::clicked, this, guarded(&Book31TranslatorDialog::_recognize));
    connect(save_, &QPushButton::clicked, this, guarded(&Book31TranslatorDialog::_save));
    connect(translate_, &QPushButton::clicked, this, guarded(&Book31TranslatorDialog::_translate));
    connect(slots_, &QListWidget::currentRowChanged, this,
            [this, select = guarded(&Book31TranslatorDialog::_select)](int row) {
                // The row is -1 when the list has no current item; selected then keeps its value
                // and _select() finds nothing new to show.
                if (row >= 0) selected = row;
                select();
            });

    // The viewer counts pages from 0 and this window from 1, so index 0 opens page 1. Without a
    // current page it also starts at 1.
    const std::optional<int> index = viewer.current_page_index();
    guarded_load(index ? *index + 1 : 1);
    toolkit::scheduler().after(this, 100, [this] { _poll_events(); });
}

// Destroying a std::thread that is still joinable ends the program, and joining would hold up the
// closing until the task is done. Detaching works because the task uses only its own copies and
// the shared queue; the callback that refers to the window is called by _poll_events() alone.
Book31TranslatorDialog::~Book31TranslatorDialog() {
    // A running task finishes its files on its own; its result is not shown.
    if (worker_.joinable()) worker_.detach();
}

// Closing saves the page first. An error is put in the status text and the window closes all the
// same.
void Book31TranslatorDialog::closeEvent(QCloseEvent *event) {
    try {
        _save();
    } catch (const std::exception &e) {
        _status(core::error_text(e));
    }
    event->accept();
}

void Book31TranslatorDialog::_status(const QString &text) { status_->setText(text); }

// For loads started outside the guarded slots, namely from the constructor and from a finished
// task.
void Book31TranslatorDialog::guarded_load(int number) {
    try {
        _load_page(number);
    } catch (const std::exception &e) {
        _status(core::error_text(e));
    }
}

void Book31TranslatorDialog::_open_page() {
    // The page cannot be changed during a task, because its callback reloads the page the task was
    // started for.
    if (busy) return;
    bool ok = false;
    const int number = page_entry_->text().trimmed().toInt(&ok);
    // Text that is not a number, 0 and 1117 are refused; 1 and 1116 are still accepted.
    if (!ok || number < 1 || number > LAST_PAGE) {
        toolkit::dialogs().show_error(this, TITLE, QStringLiteral("PDF page must be between 1 and 1116."));
        return;
    }
    // Saving comes first because loading discards the records in memory. If it throws, the load is
    // not reached and the current page stays open with its edits.
    _save();
    _load_page(number);
}

void Book31TranslatorDialog::_load_page(int number) {
    page = number;
    page_entry_->setText(QString::number(number));
    // The old records go before any file is read. Should a read then throw, page already has the
    // new number, and old records left here would be saved under it.
    review.reset();
    drafts.clear();
    selected.reset();
    // With no slot marked as shown, the first _select() below does not collect the old page's
    // widgets into the new page's first slot.
    shown_.reset();
    const QString review_file = wf::book31_review_path(work_dir, number);
    if (QFile::exists(review_file)) review = wf::read_book31_file(review_file);
    for (const auto &[language, name] : wf::LANGUAGES()) {
        // A language without a draft file gets no entry in drafts, and _save() later writes no
        // file for it.
        const QString draft_file = wf::book31_draft_path(work_dir, number, language);
        if (QFile::exists(draft_file)) drafts.insert(language, wf::read_book31_file(draft_file));
    }
    {
        // Clearing and filling the list can change the current row, and the signal would run
        // _select() on a half-built list.
        const QSignalBlocker quiet(slots_);
        slots_->clear();
        if (review)
            for (const OrderedJson &slot : review->value(QStringLiteral("slots")).items)
                slots_->addItem(
                    QStringLiteral("%1 %2   row %3 / from right %4")
                        .arg(is_true(slot, "reviewed") ? QStringLiteral("✓") : QStringLiteral("·"), text_of(slot, "id"),
                             QString::fromUtf8(slot.value(QStringLiteral("row")).to_text(-1)),
                             QString::fromUtf8(slot.value(QStringLiteral("column_from_right")).to_text(-1))));
    }
    const qsizetype total = review ? review->value(QStringLiteral("slots")).items.size() : 0;
    if (review && total > 0) {
        // The row is set silently and _select() is called directly, so the first slot is filled
        // once and an error in it reaches the caller of this method.
        const QSignalBlocker quiet(slots_);
        slots_->setCurrentRow(0);
        selected = 0;
        _select();
        int reviewed = 0;
        for (const OrderedJson &slot : review->value(QStringLiteral("slots")).items)
            reviewed += is_true(slot, "reviewed");
        // The count uses the flags as loaded: 3 checked slots out of 8 read "review 3/8".
        _status(QStringLiteral("Page %1: review %2/%3").arg(number).arg(reviewed).arg(total));
        return;
    }
    // Reached without a review or with one that has no slots. _select() would return early in both
    // cases, so the last page's contents are cleared here.
    for (QPlainTextEdit *e : {raw_, japanese_, english_, ukrainian_}) e->clear();
    for (QCheckBox *b : {reviewed_, omit_, en_checked_, uk_checked_}) b->setChecked(false);
    photo = QImage();
    scan_->setPixmap(QPixmap());
    scan_->setText(QStringLiteral("Recognize OCR to view the selected fragment"));
    if (review) _status(QStringLiteral("Page %1: review 0/0").arg(number));
    else _status(QStringLiteral("Page %1: no OCR review yet. Click Recognize OCR.").arg(number));
}

// Finds the draft unit that belongs to a slot by its id. Null means no draft for the language, no
// unit list or no such id. The pointer leads into drafts, so it must not be kept once drafts is
// changed or cleared.
OrderedJson *Book31TranslatorDialog::_unit(const QString &language, const QString &id) {
    auto draft = drafts.find(language);
    if (draft == drafts.end()) return nullptr;
    OrderedJson *units = nullptr;
    for (auto &[key, value] : draft->members)
        if (key == u"units") units = &value;
    if (!units) return nullptr;
    for (OrderedJson &unit : units->items)
        if (text_of(unit, "id") == id) return &unit;
    return nullptr;
}

void Book31TranslatorDialog::_select() {
    // Choosing the slot already on screen stops here; filling the widgets again would replace
    // unsaved typing with the stored text.
    if (!review || !selected || selected == shown_) return;
    OrderedJson *slot_list = nullptr;
    for (auto &[key, value] : review->members)
        if (key == u"slots") slot_list = &value;
    if (!slot_list || *selected < 0 || *selected >= slot_list->items.size()) return;
    // Must come before the widgets are cleared. shown_ still names the previous slot at this
    // point, so its edits go back to the right place.
    _collect_current();
    for (QPlainTextEdit *e : {raw_, japanese_, english_, ukrainian_}) e->clear();
    for (QCheckBox *b : {reviewed_, omit_, en_checked_, uk_checked_}) b->setChecked(false);
    const OrderedJson &slot = slot_list->items[*selected];
    raw_->setPlainText(text_of(slot, "ocr_raw"));
    japanese_->setPlainText(text_of(slot, "source_ja"));
    reviewed_->setChecked(is_true(slot, "reviewed"));
    omit_->setChecked(is_true(slot, "omit"));
    const QString id = text_of(slot, "id");
    const QList<std::pair<QString, std::pair<QPlainTextEdit *, QCheckBox *>>> panels = {
        {QStringLiteral("en"), {english_, en_checked_}}, {QStringLiteral("uk"), {ukrainian_, uk_checked_}}};
    // A language without a unit for this slot keeps the empty panel and the unchecked box set
    // above.
    for (const auto &[language, widgets] : panels)
        if (const OrderedJson *unit = _unit(language, id)) {
            widgets.first->setPlainText(text_of(*unit, "translation"));
            widgets.second->setChecked(is_true(*unit, "reviewed"));
        }
    // Moved on only after the widgets hold the new slot, since _collect_current() trusts shown_ to
    // say whose text they contain.
    shown_ = selected;
    _show_scan();
}

// The reverse of _select(): copies the widgets into the records in memory and writes no file. It
// goes by shown_, not selected, because selected already names the new slot when _select() calls
// it.
void Book31TranslatorDialog::_collect_current() {
    if (!review || !shown_) return;
    for (auto &[key, value] : review->members) {
        if (key != u"slots" || *shown_ >= value.items.size()) continue;
        OrderedJson &slot = value.items[*shown_];
        slot.set(QStringLiteral("source_ja"), japanese_->toPlainText().trimmed());
        slot.set(QStringLiteral("reviewed"), reviewed_->isChecked());
        slot.set(QStringLiteral("omit"), omit_->isChecked());
        const QString id = text_of(slot, "id");
        const QList<std::pair<QString, std::pair<QPlainTextEdit *, QCheckBox *>>> panels = {
            {QStringLiteral("en"), {english_, en_checked_}}, {QStringLiteral("uk"), {ukrainian_, uk_checked_}}};
        // Updates only units that a draft already holds; none is created here.
        for (const auto &[language, widgets] : panels)
            if (OrderedJson *unit = _unit(language, id)) {
                unit->set(QStringLiteral("translation"), widgets.first->toPlainText().trimmed());
                unit->set(QStringLiteral("reviewed"), widgets.second->isChecked());
            }
    }
}

void Book31TranslatorDialog::_show_scan() {
    // The old picture goes first, so each early return below leaves its message and not the scan
    // of another slot.
    scan_->setPixmap(QPixmap());
    photo = QImage();
    if (!review) {
        scan_->setText(QStringLiteral("Recognize OCR to view the selected fragment"));
        return;
    }
    QString path;
    try {
        path = wf::review_scan(source, *review);
    } catch (const core::Error &e) {
        scan_->setText(e.message());
        return;
    }
    if (!QFile::exists(path)) {
        scan_->setText(QStringLiteral("Missing scan: ") + path);
        return;
    }
    QImage image;
    try {
        image = wf::load_scan(path);
    } catch (const core::Error &e) {
        scan_->setText(e.message());
        return;
    }
    // An index outside the list gives an empty record, which has no area, and the whole scan is
    // then shown.
    const OrderedJson slot = selected ? review->value(QStringLiteral("slots")).items.value(*selected) : OrderedJson();
    const OrderedJson area = slot.value(QStringLiteral("text_jpg_xyxy"));
    if (area.array && area.items.size() == 4) {
        const auto at = [&](int i) { return static_cast<int>(area.items[i].scalar.toDouble()); };
        // Adds 35 pixels on each side and clips to the scan. QRect includes its bottom right
        // point, hence the -1: an area of 100, 200, 300, 400 becomes 65, 165 to 334, 434, which is
        // 270 by 270. An area outside the scan leaves nothing, and the image stays whole.
        const QRect wide = QRect(QPoint(at(0) - 35, at(1) - 35), QPoint(at(2) + 35 - 1, at(3) + 35 - 1))
                               .intersected(image.rect());
        if (!wide.isEmpty()) image = image.copy(wide);
    }
    // Only shrinks, keeping the proportions: 1580 by 830 becomes 790 by 415, while a smaller
    // fragment keeps its size.
    if (image.width() > 790 || image.height() > 830)
        image = image.scaled(790, 830, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    photo = image;
    scan_->setText(QString());
    scan_->setPixmap(QPixmap::fromImage(photo));
}

void Book31TranslatorDialog::_save() {
    if (!review) return;
    // Brings the slot on screen into the records first; without it the files would miss the latest
    // typing. Errors from the writes below go on to the caller, and the status line is then not
    // reached.
    _collect_current();
    wf::write_book31_file(wf::book31_review_path(work_dir, page), *review);
    for (auto it = drafts.cbegin(); it != drafts.cend(); ++it)
        wf::write_book31_file(wf::book31_draft_path(work_dir, page, it.key()), it.value());
    _status(QStringLiteral("Page %1: saved Japanese review and existing drafts").arg(page));
}

void Book31TranslatorDialog::_recognize() {
    // An existing review ends the call here, because running recognition again could replace
    // corrected text.
    if (review) {
        _status(QStringLiteral("This page already has an editable OCR review; existing corrections were kept."));
        return;
    }
    // The task gets copies, so the worker thread reads no member of the window while the user goes
    // on working.
    const int number = page;
    const QString src = source, pilot = pilot_dir, work = work_dir;
    auto pilot_page = setup_.pilot_page;
    wf::Book31RunOptions options = setup_.drafts;
    options.prepare = true;
    options.translate = false;
    _background(
        [=] {
            // The order matters: the recognition writes to the pilot folder, which the preparing
            // run is then given along with the work folder.
            pilot_page(src, pilot, number);
            wf::run_book31(src, pilot, work, {number}, options);
        },
        [this, number] { guarded_load(number); });
}

void Book31TranslatorDialog::_translate() {
    if (!review) {
        toolkit::dialogs().show_error(this, TITLE, QStringLiteral("Recognize and review Japanese OCR first."));
        return;
    }
    // The task receives only folders and a page number, so corrections on the screen can reach it
    // through the saved files alone.
    _save();
    const int number = page;
    const QString src = source, pilot = pilot_dir, work = work_dir;
    wf::Book31RunOptions options = setup_.drafts;
    options.prepare = false;
    options.translate = true;
    options.refresh = true;
    options.languages = {QStringLiteral("en"), QStringLiteral("uk")};
    options.model.clear();
    _background([=] { wf::run_book31(src, pilot, work, {number}, options); }, [this, number] { guarded_load(number); });
}

// Runs task on the worker thread and has done called later on the window's thread. One task at a
// time: a call while busy is set returns without doing anything.
void Book31TranslatorDialog::_background(std::function<void()> task, std::function<void()> done) {
    if (busy) return;
    busy = true;
    _status(QStringLiteral("Working…"));
    // Assigning to a std::thread that is still joinable would end the program. The join is short,
    // as busy is cleared only after the worker has queued its result.
    if (worker_.joinable()) worker_.join(); // the last task has already reported
    worker_ = std::thread([events = events_, task = std::move(task), done = std::move(done)] {
        // Each way out of the task queues exactly one item. Without one, busy would stay set and
        // no page could be opened and no task started again.
        try {
            task();
            events->put({done, {}});
        } catch (const std::exception &e) {
            events->put({nullptr, core::error_text(e)});
        } catch (...) {
            events->put({nullptr, QStringLiteral("The task failed.")});
        }
    });
}

void Book31TranslatorDialog::_poll_events() {
    for (Events::Item &item : events_->take()) {
        // Cleared before the outcome is handled, so the window is usable again after a failure as
        // well.
        busy = false;
        if (!item.done) {
            _status(item.error);
            toolkit::dialogs().show_error(this, QStringLiteral("Book 31 Translator"), item.error);
            continue;
        }
        try {
            item.done();
        } catch (const std::exception &e) {
            _status(core::error_text(e));
            toolkit::dialogs().show_error(this, QStringLiteral("Book 31 Translator"), core::error_text(e));
        }
    }
    // The next poll is set only after all items are handled, so a slow reload or an open message
    // delays it and polls do not pile up.
    toolkit::scheduler().after(this, 100, [this] { _poll_events(); });
}

} // namespace eklo::book::translator
