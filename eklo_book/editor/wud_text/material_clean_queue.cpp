/*
 * Runs the text cleaning of page blocks one after another and gives way while a workflow window is
 * open or the owner is busy. enqueue adds blocks and calls advance, which takes them from the
 * front, configures the owner and starts either a style review or the cleaning. If that leaves a
 * window open, the block stays current and a single timer calls advance again until the window has
 * gone; only then is the block counted. The owner's callbacks do the actual work, and processing_
 * keeps advance from being entered again while they run.
 */
#include "eklo_book/editor/wud_text/material_clean_queue.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/scheduler.h"

#include <QVariant>
#include <QWindow>

#include <exception>
#include <memory>

namespace eklo::book::editor::material_clean_queue {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.material_clean_queue"));
    return logger;
}

// Walks the whole object tree, through objects that are not widgets too, because a workflow window
// may hang below another window. Hidden windows do not count, so hiding one releases the queue
// just as closing it does.
void collect(QObject *object, QList<QWidget *> &out) {
    for (QObject *child : object->children()) {
        if (auto *w = qobject_cast<QWidget *>(child);
            w && w->isWindow() && w->isVisible() && w->property(WORKFLOW_WINDOW_PROPERTY).toBool())
            out << w;
        collect(child, out);
    }
}

// The queues by generator window; a queue goes with its window.
class QueueHolder : public QObject {
    Q_OBJECT
public:
    // Q_OBJECT above is what lets findChild tell this holder from the window's other children.
    std::unique_ptr<MaterialCleanQueue> queue;
};

} // namespace

const QList<std::pair<QString, QString>> &LAYOUT_NAMES() {
    static const QList<std::pair<QString, QString>> names = {
        {"description", "Description"}, {"tasks", "Tasks + Answers"},      {"examples", "Position + Variations"},
        {"game", "Game + Variations"},  {"task_run", "Tasks in Sequence"}, {"answer_run", "Answers in Sequence"},
    };
    return names;
}

// An unknown key is shown as it is, so a layout without a display name still gives a readable
// message.
QString layout_name(const QString &layout) {
    for (const auto &[key, name] : LAYOUT_NAMES())
        if (key == layout) return name;
    return layout;
}

void mark_workflow_window(QWidget *window) { window->setProperty(WORKFLOW_WINDOW_PROPERTY, true); }

MaterialCleanQueue::MaterialCleanQueue(QueueOwner owner) : owner_(std::move(owner)) {}

MaterialCleanQueue::~MaterialCleanQueue() {
    // The timer's callback holds a bare pointer to this queue, so it must not outlive it.
    if (timer_) toolkit::scheduler().cancel(timer_);
}

void MaterialCleanQueue::enqueue(const QList<Block> &blocks, std::function<void(const QString &)> report) {
    report_ = std::move(report);
    // A new run starts only when nothing is pending or current; otherwise the count and the
    // layouts already reviewed carry over.
    if (pending_.isEmpty() && !current_) {
        completed_ = 0;
        reviewed_.clear();
    }
    const bool busy = owner_.busy && owner_.busy();
    // The current block counts as a duplicate only while its work is still going on. Once its
    // window is closed, the same pages may be queued again even if the timer has not yet noticed;
    // advance then counts the old pass and starts the new one.
    const std::optional<Block> active = processing_ || busy || windows_open() ? current_ : std::nullopt;
    for (const Block &b : blocks)
        if (b != active && !pending_.contains(b)) pending_ << b;
    // When called from inside a callback, the blocks are only appended, and the loop already
    // running in advance picks them up.
    if (!processing_) advance();
    if (windows_open()) show_current_workflow();
}

QList<QWidget *> MaterialCleanQueue::blocking_windows() const {
    QList<QWidget *> out;
    if (owner_.window) collect(owner_.window, out);
    return out;
}

void MaterialCleanQueue::show_current_workflow() {
    const QList<QWidget *> windows = blocking_windows();
    if (windows.isEmpty()) return;
    QWidget *w = windows.last();
    try {
        // Shown first, because a widget may have no window handle before that, and the transient
        // parent needs one.
        w->show();
        if (owner_.viewer_window && owner_.viewer_window->windowHandle() && w->windowHandle())
            w->windowHandle()->setTransientParent(owner_.viewer_window->windowHandle());
        w->raise();
        w->activateWindow();
        message(QStringLiteral("Finish or close the current text window: ") + w->windowTitle());
    } catch (const std::exception &) {
    }
}

void MaterialCleanQueue::message(const QString &text) {
    // Polling repeats the same waiting text every 200 ms; it is logged once but reported each
    // time.
    if (text != last_logged_) {
        log().info(QStringLiteral("Book Structure Clean Text: ") + text);
        last_logged_ = text;
    }
    try {
        if (report_) report_(text);
    } catch (const std::exception &) {
    }
}

void MaterialCleanQueue::wait() {
    // At most one timer exists; advance clears timer_ before it calls this again.
    if (timer_) return;
    timer_ = toolkit::scheduler().after(owner_.window.data(), POLL_MS, [this] { tick(); });
}

void MaterialCleanQueue::tick() {
    // This timer has fired, so its id is dropped before advance could try to cancel it.
    timer_ = 0;
    advance();
}

void MaterialCleanQueue::stop() {
    // Only the waiting blocks are dropped. The current block and the count stay, so blocks queued
    // before the next advance continue the same run.
    pending_.clear();
    if (timer_) toolkit::scheduler().cancel(timer_);
    timer_ = 0;
    message(QStringLiteral("Queue stopped. The current text window remains open."));
}

void MaterialCleanQueue::advance() {
    if (timer_) toolkit::scheduler().cancel(timer_);
    timer_ = 0;
    // The order of the checks matters: a current block may be counted as done only after the queue
    // is known to be neither processing, nor busy, nor behind an open window.
    if (processing_) return;
    if (owner_.busy && owner_.busy()) {
        message(QStringLiteral("Waiting for the current text import to finish."));
        wait();
        return;
    }
    if (windows_open()) {
        // With nothing pending or current there is no reason to poll, even if a window is open.
        if (!pending_.isEmpty() || current_) {
            message(QStringLiteral("Finish or close the current text workflow to continue the queue."));
            wait();
        }
        return;
    }
    // A block still current here was waiting for its window. It counts as processed whether the
    // window was finished or just closed.
    if (current_) {
        ++completed_;
        current_.reset();
    }
    while (!pending_.isEmpty()) {
        const Block block = pending_.takeFirst();
        current_ = block;
        const QString name = layout_name(block.layout);
        message(QStringLiteral("Cleaning %1: pages %2–%3. Remaining blocks: %4.")
                    .arg(name)
                    .arg(block.first)
                    .arg(block.last)
                    .arg(pending_.size()));
        processing_ = true;
        try {
            // The block must be configured before the styled text is built, because that text
            // covers the configured range.
            if (owner_.configure) owner_.configure(block);
            const QJsonObject template_ = owner_.page_template ? owner_.page_template(block.first) : QJsonObject();
            const bool regular = template_.value(QStringLiteral("text_mode")).toString() == u"Regular Text";
            const auto [path, new_groups] = owner_.styled_book_text ? owner_.styled_book_text(!regular)
                                                                    : std::pair<QString, int>();
            // Each layout is reviewed once per run, and the review takes the place of the cleaning
            // call for that block. With reviews on, the blocks tasks, game, tasks open two
            // reviews, and the third block is cleaned directly.
            if (!reviewed_.contains(block.layout) && owner_.review_styles && owner_.review_styles()) {
                reviewed_.insert(block.layout);
                const QString found = new_groups > 0 ? QStringLiteral("%1 new PDF font groups").arg(new_groups)
                                                     : QStringLiteral("the PDF font groups");
                message(QStringLiteral("%1: review %2, then Save Rules and Apply to continue.").arg(name, found));
                if (owner_.open_style_review) owner_.open_style_review(block.layout, path);
            } else if (regular) {
                if (owner_.clean_regular) owner_.clean_regular();
            } else if (owner_.clean_structured) {
                owner_.clean_structured();
            }
            processing_ = false;
        } catch (const std::exception &error) {
            // The state is reset before the error box appears, so blocks queued from there on
            // start a new run with the count at zero.
            processing_ = false;
            pending_.clear();
            current_.reset();
            const QString text = QString::fromUtf8(error.what());
            message(QStringLiteral("Clean Text queue stopped: ") + text);
            if (owner_.show_error) owner_.show_error(QStringLiteral("Clean Text"), text);
            else toolkit::dialogs().show_error(owner_.viewer_window.data(), QStringLiteral("Clean Text"), text);
            return;
        }
        // An open window means the step is not finished: current_ stays set, and a later advance
        // counts it.
        if (windows_open()) {
            wait();
            return;
        }
        ++completed_;
        current_.reset();
    }
    message(QStringLiteral("Clean Text complete. Processed blocks: %1.").arg(completed_));
}

MaterialCleanQueue *queue_of(QWidget *window) {
    QueueHolder *holder = window ? window->findChild<QueueHolder *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return holder ? holder->queue.get() : nullptr;
}

MaterialCleanQueue &start_queue(const QueueOwner &owner, const QList<Block> &blocks,
                                std::function<void(const QString &)> report) {
    QueueHolder *holder = owner.window ? owner.window->findChild<QueueHolder *>(QString(), Qt::FindDirectChildrenOnly)
                                       : nullptr;
    // The owner is used only when the queue is created; later calls pass on just the blocks and
    // the report function.
    if (!holder) {
        holder = new QueueHolder;
        holder->setParent(owner.window.data());
        holder->queue = std::make_unique<MaterialCleanQueue>(owner);
    }
    holder->queue->enqueue(blocks, std::move(report));
    return *holder->queue;
}

} // namespace eklo::book::editor::material_clean_queue

#include "material_clean_queue.moc"
