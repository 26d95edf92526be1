// The right pane of the workflow window: the selected source drawn off the window thread and the
// PDF crop of its frame, both cached, rescheduled on selection and debounced on resize.
#include "eklo_book/editor/dgr/workflow/dgr_workflow_dialog.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_previews.h"
#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/scheduler.h"

#include <QEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace eklo::book::editor::dgr_workflows {
namespace {

const QString DASH = QString::fromUtf8("\u2014");

// Carries one rendering from the worker to the window thread. An empty error means the image is to
// be used.
struct Rendered {
    QImage image;
    QString error;
};

// Watches the preview pane for resizes.
class ResizeWatch : public QObject {
public:
    ResizeWatch(QObject *parent, std::function<void()> on_resize) : QObject(parent), on_resize_(std::move(on_resize)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Resize) on_resize_();
        // The event is only observed: the base class result lets the resize go on to the pane
        // itself.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> on_resize_;
};

} // namespace

struct DgrWorkflowDialog::Previews {
    PreviewCache cache;
    toolkit::TimerId source_timer = 0, resize_timer = 0;
    QFutureWatcher<Rendered> *watcher = nullptr;
    // From the start of a rendering until its result reached the window: the future reads as
    // finished before its queued signal is delivered.
    bool awaiting_picture = false;
    // Raised by show_source and cancel_previews. The watcher remembers the value its rendering
    // began with, and a result whose value no longer matches is dropped.
    quint64 generation = 0;
    // State of the file when its rendering was requested, used as the cache key once the picture
    // arrives.
    FileStamp rendering;
    QImage source_image, frame_image; // as drawn, before fitting
    QString source_text, frame_text;
    QLabel *source_caption = nullptr, *frame_caption = nullptr;
    QWidget *pane = nullptr;
};

DgrWorkflowDialog::~DgrWorkflowDialog() { cancel_previews(); }

// Creates previews_, the labels and the watcher. The scheduling and cancelling methods return
// quietly until this has run, but show_source, show_target and the accessors at the end need it to
// have run.
QWidget *DgrWorkflowDialog::build_previews(QWidget *parent) {
    previews_ = std::make_shared<Previews>();
    auto *right = new QWidget(parent);
    right->resize(500, 380);
    auto *right_column = new QVBoxLayout(right);
    auto *source_box = new QGroupBox(QStringLiteral("Source DGR"), right);
    auto *frame_box = new QGroupBox(QStringLiteral("PDF frame"), right);
    source_preview_ = new QLabel(source_box);
    frame_preview_ = new QLabel(frame_box);
    previews_->source_caption = new QLabel(source_box);
    previews_->frame_caption = new QLabel(frame_box);
    for (QLabel *label : {source_preview_, frame_preview_, previews_->source_caption, previews_->frame_caption})
        label->setAlignment(Qt::AlignCenter);
    for (QLabel *label : {source_preview_, frame_preview_}) {
        label->setMinimumSize(100, 100);
        // With an ignored size hint the pixmap cannot dictate the label's size. Otherwise a large
        // picture would hold the pane open and stop it from shrinking.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }
    auto *source_column = new QVBoxLayout(source_box);
    source_column->addWidget(source_preview_, 1);
    source_column->addWidget(previews_->source_caption);
    auto *frame_column = new QVBoxLayout(frame_box);
    frame_column->addWidget(frame_preview_, 1);
    frame_column->addWidget(previews_->frame_caption);
    right_column->addWidget(source_box, 1);
    right_column->addWidget(frame_box, 1);

    previews_->watcher = new QFutureWatcher<Rendered>(this);
    connect(previews_->watcher, &QFutureWatcherBase::finished, this, [this] {
        // Cleared before the generation test, so that a dropped result also ends the pending
        // state.
        previews_->awaiting_picture = false;
        const Rendered result = previews_->watcher->result();
        const quint64 generation = previews_->watcher->property("generation").toULongLong();
        if (generation != previews_->generation) return; // an older selection's picture
        const QString name = QFileInfo(previews_->rendering.path).fileName();
        if (!result.error.isEmpty()) {
            previews_->source_image = QImage();
            source_preview_->setPixmap(QPixmap());
            previews_->source_text = QStringLiteral("%1: %2").arg(name, result.error);
            source_preview_->setText(previews_->source_text);
            previews_->source_caption->clear();
            return;
        }
        // The key is the stamp taken before drawing. If the file changed in the meantime, the next
        // lookup brings a newer stamp and misses, so the picture is drawn again.
        previews_->cache.put_source(previews_->rendering, result.image);
        previews_->source_image = result.image;
        // Only the label gets the shrunken copy; source_image and the cache keep the full picture,
        // so a later, larger pane does not start from a reduced one.
        source_preview_->setPixmap(QPixmap::fromImage(fit_preview(result.image, source_preview_->size())));
    });
    previews_->pane = right;
    right->installEventFilter(new ResizeWatch(this, [this] { schedule_previews(); }));
    previews_->source_text = QStringLiteral("Select a DGR");
    previews_->frame_text = QStringLiteral("No PDF frame assigned");
    source_preview_->setText(previews_->source_text);
    frame_preview_->setText(previews_->frame_text);
    return right;
}

void DgrWorkflowDialog::schedule_source_preview() {
    // Requests made while one is waiting fold into it. Nothing is lost, because show_source reads
    // the selection when it runs, not when it was asked for.
    if (!previews_ || previews_->source_timer) return;
    previews_->source_timer = toolkit::scheduler().after_idle(this, [this] {
        previews_->source_timer = 0;
        show_source(true);
    });
}

void DgrWorkflowDialog::schedule_previews() {
    if (!previews_) return;
    // Each resize restarts the wait, so events at 0, 50 and 100 ms lead to a single redraw at
    // about 220 ms.
    if (previews_->resize_timer) toolkit::scheduler().cancel(previews_->resize_timer);
    previews_->resize_timer = toolkit::scheduler().after(this, RESIZE_PREVIEW_DELAY_MS, [this] {
        previews_->resize_timer = 0;
        update_previews();
    });
}

// A redraw after a resize passes false so that it does not turn the viewer's page.
void DgrWorkflowDialog::update_previews() { show_source(false); }

void DgrWorkflowDialog::cancel_previews() {
    if (!previews_) return;
    for (toolkit::TimerId *id : {&previews_->source_timer, &previews_->resize_timer}) {
        if (*id) toolkit::scheduler().cancel(*id);
        *id = 0;
    }
    // A rendering already under way is not stopped; the raised generation makes the finished
    // handler ignore its picture.
    ++previews_->generation;
}

bool DgrWorkflowDialog::previews_pending() const {
    // Only source pictures are drawn in the background. Frame crops are made directly in
    // show_target and so never count as pending.
    return previews_ && (previews_->source_timer || previews_->resize_timer || previews_->watcher->isRunning() ||
                         previews_->awaiting_picture);
}

// Fills both halves of the pane from the first selected row. Both are reset to their placeholders
// first, so each early return below leaves a consistent empty state and no picture of the previous
// row.
void DgrWorkflowDialog::show_source(bool navigate) {
    Previews &p = *previews_;
    ++p.generation;
    p.frame_image = QImage();
    p.frame_text = QStringLiteral("No PDF frame assigned");
    frame_preview_->setPixmap(QPixmap());
    frame_preview_->setText(p.frame_text);
    p.frame_caption->clear();
    choose_frame(std::nullopt);
    p.source_image = QImage();
    source_preview_->setPixmap(QPixmap());
    p.source_caption->clear();
    const QStringList rows = list_->selection();
    if (rows.isEmpty()) {
        p.source_text = QStringLiteral("Select a DGR");
        source_preview_->setText(p.source_text);
        return;
    }
    const QString row = rows.front();
    // Row ids come in two forms, both made by refresh: "frame:12:3" for a frame without a listed
    // source, and a plain index into sources_ such as "4". Only the first form gives a frame here.
    std::optional<Frame> frame = row_frame(row);
    if (frame) {
        // The first column of a frame row holds a dash when no file has the frame, and otherwise
        // the name of a file outside the selected sources.
        const QString name = list_->values(row).value(0);
        p.source_text = name == DASH ? QStringLiteral("No DGR file")
                                     : name + QStringLiteral("\nAssigned file not in selected sources");
        source_preview_->setText(p.source_text);
    } else {
        bool ok = false;
        const int index = row.toInt(&ok);
        if (!ok || index < 0 || index >= sources_.size()) return;
        const WorkflowSource &source = sources_[index];
        p.source_text = source.file_name() + QString::fromUtf8(" \u2014 full variation");
        p.source_caption->setText(p.source_text);
        const FileStamp stamp = file_stamp(source.path);
        if (const auto cached = p.cache.source(stamp)) {
            p.source_image = *cached;
            source_preview_->setPixmap(QPixmap::fromImage(fit_preview(*cached, source_preview_->size())));
        } else {
            // The label stays blank until the finished handler supplies a picture or an error; the
            // caption already names the file.
            source_preview_->setText(QString());
            p.rendering = stamp;
            // The generation must be attached before setFuture, because the finished handler reads
            // it back from the watcher.
            p.watcher->setProperty("generation", QVariant::fromValue(p.generation));
            p.awaiting_picture = true;
            // The worker gets its own copy of the path, so it does not depend on sources_ or the
            // dialog staying unchanged while it draws.
            const QString path = source.path;
            p.watcher->setFuture(QtConcurrent::run([path] {
                // Errors are turned into text inside the worker. One that escaped would be thrown
                // again by result() in the finished handler on the window thread.
                try {
                    return Rendered{render_source_preview(path), {}};
                } catch (const std::exception &error) {
                    return Rendered{{}, QString::fromUtf8(error.what())};
                }
            }));
        }
        // The frame half continues at once, without waiting for the source picture.
        frame = assignment(mapping_, source.file_name());
    }
    if (!frame) return;
    for (const BookTarget &t : targets_)
        if (t.page == frame->first && t.position == frame->second) show_frame_options(t);
    // show_target takes its frame from the chooser, so the choice has to be set first. If the
    // chooser does not list the frame, it ends with no choice and show_target returns at once.
    choose_frame(*frame);
    show_target(navigate);
}

// Shows the crop of the chosen frame, both for show_source and for a direct pick in the chooser.
// The frame's name goes up first and remains as the text when there is no document, no matching
// target or no box.
void DgrWorkflowDialog::show_target(bool navigate) {
    Previews &p = *previews_;
    const std::optional<Frame> frame = chosen_frame();
    if (!frame) return;
    p.frame_text = QStringLiteral("PDF page %1 / frame %2").arg(frame->first).arg(frame->second);
    frame_preview_->setText(p.frame_text);
    const PdfDocument *doc = viewer_.document ? viewer_.document() : nullptr;
    const BookTarget *target = nullptr;
    for (const BookTarget &t : targets_)
        if (t.page == frame->first && t.position == frame->second) target = &t;
    if (!doc || !target || !target->has_box()) return;
    std::optional<QImage> image = p.cache.frame(doc, frame->first, target->box);
    if (!image) {
        try {
            image = render_frame_preview(*doc, frame->first, target->box);
        } catch (const core::Error &error) {
            // A failure replaces the text and is not cached, so the next showing tries again.
            p.frame_text = error.message();
            frame_preview_->setText(p.frame_text);
            return;
        }
        p.cache.put_frame(doc, frame->first, target->box, *image);
    }
    p.frame_image = *image;
    frame_preview_->setPixmap(QPixmap::fromImage(fit_preview(*image, frame_preview_->size())));
    // The pixmap has replaced the label's text, so the name moves to the caption.
    p.frame_caption->setText(p.frame_text);
    // Reached only after a crop was shown; a frame that could not be drawn leaves the viewer on
    // its page.
    if (navigate && link_pdf.get() && viewer_.show_page) viewer_.show_page(frame->first);
}

QString DgrWorkflowDialog::source_preview_text() const { return previews_->source_text; }
QString DgrWorkflowDialog::frame_preview_text() const { return previews_->frame_text; }
QImage DgrWorkflowDialog::source_picture() const { return previews_->source_image; }
QImage DgrWorkflowDialog::frame_picture() const { return previews_->frame_image; }

} // namespace eklo::book::editor::dgr_workflows
