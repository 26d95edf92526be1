#pragma once
// The status bar's light for the server connection: a coloured circle, the state's text, a
// reconnect button in the error state, and a tooltip with the server and the account.
#include "eklo_reader/auth/connection_status.h"

#include <QFrame>
#include <QPointer>

#include <memory>

class QLabel;
class QPushButton;

namespace eklo::reader {

class ConnectionManager;

// (colour, text) of a state; a value outside the states gives ("#808080", "Unknown").
std::pair<QString, QString> connection_status_look(ConnectionStatus status);

class ConnectionStatusWidget : public QFrame {
    Q_OBJECT
public:
    // The widget holds the manager weakly: once its owners let it go, the light shows no manager
    // and the reconnect button does nothing.
    explicit ConnectionStatusWidget(QWidget *parent = nullptr,
                                    const std::shared_ptr<ConnectionManager> &connection_manager = nullptr);
    ~ConnectionStatusWidget() override;
    void set_connection_manager(const std::shared_ptr<ConnectionManager> &manager);

    // Shows a state (on the toolkit thread).
    void show_status(ConnectionStatus status);
    QString tooltip_text() const;
    QString status_text() const;
    QColor circle_color() const;
    QPushButton *reconnect_button() const { return reconnect_; }
    QWidget *tooltip() const { return tooltip_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void show_tooltip(QWidget *over);
    void hide_tooltip();

    std::weak_ptr<ConnectionManager> manager_;
    QLabel *circle_ = nullptr;
    QLabel *label_ = nullptr;
    QPushButton *reconnect_ = nullptr;
    QPointer<QWidget> tooltip_;
    QColor colour_;
    // Callbacks already registered with a manager outlive this widget: they check this flag.
    std::shared_ptr<QPointer<ConnectionStatusWidget>> self_;
};

} // namespace eklo::reader
