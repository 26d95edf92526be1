#pragma once
// "Clean Text" of the book structure panel: the chosen pages cleaned block by block, in page
// order, one block per layout run. While a text window of the workflow (a text editor, the
// style-groups review, the structure preview) is open, or the generator is busy, the queue waits,
// looking again every 200 milliseconds, and never disturbs the window.
#include "eklo_book/editor/wud_text/material_headings.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

namespace eklo::book::editor::material_clean_queue {

using material_headings::Block;

// The layouts' display names by key.
const QList<std::pair<QString, QString>> &LAYOUT_NAMES();
QString layout_name(const QString &layout);

// The dynamic property that marks a top-level window as a material text workflow window.
inline constexpr const char *WORKFLOW_WINDOW_PROPERTY = "eklo_material_text_workflow";
void mark_workflow_window(QWidget *window);

inline constexpr int POLL_MS = 200;

// What the queue needs of the generator window.
struct QueueOwner {
    QPointer<QWidget> window;        // the generator window: its descendants are searched
    QPointer<QWidget> viewer_window; // the book editor window: transient parent, error boxes
    qint64 book_id = 0;
    std::function<bool()> busy; // a text editor's next step is running
    // The window configured for the block (active material range, options from the template).
    std::function<void(const Block &)> configure;
    std::function<QJsonObject(int page)> page_template;
    // The styled text of the configured range: (output path, font groups without a saved rule).
    std::function<std::pair<QString, int>(bool structured)> styled_book_text;
    std::function<void()> clean_regular, clean_structured;
    std::function<bool()> review_styles; // "wud_material_review_styles_<book>", default off
    std::function<void(const QString &layout, const QString &path)> open_style_review;
    // An error box (title, text) over the viewer window; the toolkit's when not set.
    std::function<void(const QString &, const QString &)> show_error;
};

class MaterialCleanQueue {
public:
    explicit MaterialCleanQueue(QueueOwner owner);
    ~MaterialCleanQueue();

    void enqueue(const QList<Block> &blocks, std::function<void(const QString &)> report);
    void advance();
    void wait();
    void tick();
    void stop();
    QList<QWidget *> blocking_windows() const;
    bool windows_open() const { return !blocking_windows().isEmpty(); }
    void show_current_workflow();
    void message(const QString &text);

    const QList<Block> &pending() const { return pending_; }
    const std::optional<Block> &current() const { return current_; }
    int completed() const { return completed_; }
    bool processing() const { return processing_; }
    bool timer_pending() const { return timer_ != 0; }

private:
    QueueOwner owner_;
    std::function<void(const QString &)> report_;
    QList<Block> pending_;
    std::optional<Block> current_;
    int completed_ = 0;
    bool processing_ = false;
    quint64 timer_ = 0;
    QSet<QString> reviewed_;
    QString last_logged_;
};

// The queue kept on a generator window, or null when it has none yet.
MaterialCleanQueue *queue_of(QWidget *window);

// The queue kept on the owner (created on first use), after enqueueing the blocks.
MaterialCleanQueue &start_queue(const QueueOwner &owner, const QList<Block> &blocks,
                                std::function<void(const QString &)> report);

} // namespace eklo::book::editor::material_clean_queue
