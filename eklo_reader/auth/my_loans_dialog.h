#pragma once
// The loans window of the signed-in account: the library subscription and the borrowed books,
// with return and renew through the server.
#include "eklo_reader/auth/flask_api_client.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace eklo::reader {

class ServerAuthClient;

class MyLoansDialog : public QDialog {
    Q_OBJECT
public:
    MyLoansDialog(QWidget *parent, const ServerAuthClient *client, std::function<void()> on_change = {});

    QTreeWidget *loans_view() const { return loans_; }
    QLabel *subscription_label() const { return subscription_; }
    QLabel *status_label() const { return status_; }
    // Reloads the subscription and the loans.
    void refresh();
    // Returns or renews the loan of the selected row.
    void return_selected();
    void renew_selected();

private:
    void act_on_selected(const QString &action);
    void show_loans(const QByteArray &body);

    FlaskAPIClient api_;
    std::function<void()> on_change_;
    QLabel *subscription_;
    QTreeWidget *loans_;
    QPushButton *return_;
    QPushButton *renew_;
    QLabel *status_;
};

} // namespace eklo::reader
