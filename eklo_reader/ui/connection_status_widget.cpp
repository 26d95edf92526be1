/*
 * Shows the state of a server connection and lets the user retry after an error. Status changes
 * arrive through a callback on whatever thread the manager uses, hop to the toolkit thread, and
 * end in show_status, which alone updates circle, text and button. The reconnect button works the
 * other way, calling the manager from a thread of its own. Widget and manager hold each other only
 * weakly, so either may be destroyed first, and each use checks that the other side is still
 * there.
 */
#include "eklo_reader/ui/connection_status_widget.h"

#include "eklo_core/concurrency/main_thread_call.h"
#include "eklo_core/logging.h"
#include "eklo_reader/auth/connection_manager.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <thread>

namespace eklo::reader {
namespace {

// The logger is created on first use; C++ makes that initialisation thread-safe, which matters
// because the reconnect thread logs too.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.reader.ui.connection_status"));
    return logger;
}

// The circle is 12 pixels wide with a 2 pixel margin in a 16 pixel square; the transparent fill
// lets the status bar show through around it.
QPixmap circle_pixmap(const QColor &colour) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(2, 2, 12, 12));
    return pixmap;
}

} // namespace

std::pair<QString, QString> connection_status_look(ConnectionStatus status) {
    switch (status) {
    case ConnectionStatus::DISCONNECTED: return {QStringLiteral("#808080"), QStringLiteral("Disconnected")};
    case ConnectionStatus::CONNECTING: return {QStringLiteral("#FFA500"), QStringLiteral("Connecting...")};
    case ConnectionStatus::CONNECTED: return {QStringLiteral("#90EE90"), QStringLiteral("Connected")};
    case ConnectionStatus::AUTHENTICATED: return {QStringLiteral("#00FF00"), QStringLiteral("Authenticated")};
    case ConnectionStatus::ERROR: return {QStringLiteral("#FF0000"), QStringLiteral("Error")};
    }
    return {QStringLiteral("#808080"), QStringLiteral("Unknown")};
}

// The circle, label and button must exist before show_status runs, since it writes to all three.
// The "Disconnected" look is set first and is replaced by the manager's own state when a manager
// is given.
ConnectionStatusWidget::ConnectionStatusWidget(QWidget *parent,
                                               const std::shared_ptr<ConnectionManager> &connection_manager)
    : QFrame(parent), self_(std::make_shared<QPointer<ConnectionStatusWidget>>(this)) {
    setObjectName(QStringLiteral("connection_status"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    circle_ = new QLabel(this);
    circle_->setFixedSize(16, 16);
    // Enter and Leave events go to the child labels, so the widget has to filter them there to
    // drive the tooltip.
    circle_->installEventFilter(this);
    row->addWidget(circle_);
    label_ = new QLabel(this);
    label_->installEventFilter(this);
    row->addWidget(label_);
    row->addSpacing(5);
    reconnect_ = new QPushButton(QStringLiteral("🔄"), this);
    reconnect_->setFixedWidth(reconnect_->fontMetrics().averageCharWidth() * 3 + 12);
    reconnect_->hide();
    connect(reconnect_, &QPushButton::clicked, this, [this] {
        // Kept alive for the reconnect's length, so that it cannot go while the thread uses it.
        std::shared_ptr<ConnectionManager> manager = manager_.lock();
        if (!manager) return;
        // A reconnect may take the server's whole timeout; it must not hold the reader open.
        std::thread([manager] {
            // An exception leaving a thread function would end the whole program through
            // std::terminate, so a failed reconnect is caught and logged here.
            try {
                manager->reconnect();
            } catch (const std::exception &e) {
                log().warning(QStringLiteral("Reconnect failed: ") + QString::fromUtf8(e.what()));
            }
        }).detach();
    });
    row->addWidget(reconnect_);
    row->addStretch();
    show_status(ConnectionStatus::DISCONNECTED);
    if (connection_manager) set_connection_manager(connection_manager);
}

// The tooltip has no parent, so it would stay on screen if it were not closed here. Clearing the
// shared pointer turns status calls still on their way into no-ops, even one that has already
// locked it.
ConnectionStatusWidget::~ConnectionStatusWidget() {
    hide_tooltip();
    self_->clear();
}

void ConnectionStatusWidget::set_connection_manager(const std::shared_ptr<ConnectionManager> &manager) {
    // Stored before the null check, so passing null detaches the widget from its manager; the
    // displayed status is then left as it was.
    manager_ = manager;
    if (!manager) return;
    // The callback captures a weak pointer, so a manager that keeps its callbacks for long does
    // not keep the flag alive after the widget has gone.
    std::weak_ptr<QPointer<ConnectionStatusWidget>> weak = self_;
    manager->add_status_callback([weak](ConnectionStatus status) {
        // Any thread: only the hand-over to the toolkit thread happens here. The widget is looked at
        // there, never here: one being destroyed meanwhile would be handed an event it never removes.
        core::call_on_main_thread([weak, status] {
            const auto alive = weak.lock();
            if (!alive) return;
            QPointer<ConnectionStatusWidget> widget = *alive;
            if (!widget) return;
            // With the widget as the timer's context object, Qt drops the call if the widget is
            // destroyed before the timer fires.
            QTimer::singleShot(0, widget.data(), [widget, status] {
                if (widget) widget->show_status(status);
            });
        });
    });
    // Asks for the current state at once, so the display does not have to wait for the next
    // change.
    show_status(manager->get_status());
}

void ConnectionStatusWidget::show_status(ConnectionStatus status) {
    try {
        const auto [colour, text] = connection_status_look(status);
        colour_ = QColor(colour);
        circle_->setPixmap(circle_pixmap(colour_));
        label_->setText(text);
        reconnect_->setVisible(status == ConnectionStatus::ERROR);
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("Connection status could not be shown: ") + QString::fromUtf8(e.what()));
    }
}

QString ConnectionStatusWidget::status_text() const { return label_->text(); }
QColor ConnectionStatusWidget::circle_color() const { return colour_; }

// Reads the manager afresh on each call, but an open tooltip keeps the text it was created with.
// The account and auto reconnect lines appear only when authenticated.
QString ConnectionStatusWidget::tooltip_text() const {
    const std::shared_ptr<ConnectionManager> manager = manager_.lock();
    if (!manager) return QStringLiteral("Connection manager is not set");
    QString text = QStringLiteral("Status: ") + connection_status_look(manager->get_status()).second +
                   QStringLiteral("\nServer: ") + manager->base_url;
    if (manager->is_authenticated())
        text += QStringLiteral("\nUser: ") + manager->username() +
                (manager->auto_reconnect ? QStringLiteral("\nAuto reconnect: On")
                                         : QStringLiteral("\nAuto reconnect: Off"));
    return text;
}

// The events are only observed: the result comes from the base class, so the labels still receive
// their Enter and Leave.
bool ConnectionStatusWidget::eventFilter(QObject *watched, QEvent *event) {
    if (watched == circle_ || watched == label_) {
        if (event->type() == QEvent::Enter) show_tooltip(static_cast<QWidget *>(watched));
        else if (event->type() == QEvent::Leave) hide_tooltip();
    }
    return QFrame::eventFilter(watched, event);
}

// Closes a previous tooltip first, so moving from the circle to the label never leaves two of them
// open.
void ConnectionStatusWidget::show_tooltip(QWidget *over) {
    hide_tooltip();
    // Without a parent the label is a top-level window, which can extend past the status bar.
    // WA_DeleteOnClose makes closing it also free it.
    auto *tip = new QLabel(tooltip_text(), nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
    tip->setObjectName(QStringLiteral("connection_tooltip"));
    tip->setAttribute(Qt::WA_DeleteOnClose);
    tip->setAlignment(Qt::AlignLeft);
    tip->setStyleSheet(QStringLiteral("QLabel { background: #FFFFE0; border: 1px solid black; padding: 5px; }"));
    tip->move(over->mapToGlobal(QPoint(0, 0)) + QPoint(20, 20));
    tip->show();
    tooltip_ = tip;
}

// Qt defers the deletion that follows close(), so the pointer is reset at once instead of still
// naming a closed window until then.
void ConnectionStatusWidget::hide_tooltip() {
    if (tooltip_) tooltip_->close();
    tooltip_ = nullptr;
}

} // namespace eklo::reader
