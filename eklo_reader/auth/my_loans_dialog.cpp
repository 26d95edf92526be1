/*
 * Shows the account's subscription and borrowed books, and returns or renews the selected one.
 * Every request runs on a worker with its own copy of the API client, and its outcome is applied
 * to the widgets on the UI thread. A reload rebuilds the whole list from the server's answer. A
 * successful return or renewal notifies the owner and then reloads, so the table shows what the
 * server holds instead of a local guess.
 */
#include "eklo_reader/auth/my_loans_dialog.h"

#include "eklo_core/errors.h"
#include "eklo_reader/auth/background_task.h"
#include "eklo_reader/auth/server_auth_client.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace eklo::reader {

namespace {

// A time of 10:00Z shows as 12:00 in a UTC+2 zone; one without an offset is taken as local and
// keeps its hour. Text that does not parse is shown as it came, and an empty one stays empty.
QString local_time(const QString &iso) {
    const QDateTime t = QDateTime::fromString(iso, Qt::ISODate);
    return t.isValid() ? t.toLocalTime().toString("yyyy-MM-dd HH:mm") : iso;
}

} // namespace

// Works on a copy of the client's API settings, so `client` is not needed after construction. A
// token that changes later is not picked up.
MyLoansDialog::MyLoansDialog(QWidget *parent, const ServerAuthClient *client, std::function<void()> on_change)
    : QDialog(parent), api_(client ? client->api : FlaskAPIClient(QString())), on_change_(std::move(on_change)) {
    if (client) api_.token = client->token().value_or(QString());
    setWindowTitle("My Loans");
    resize(560, 360);
    subscription_ = new QLabel(this);
    subscription_->setWordWrap(true);
    loans_ = new QTreeWidget(this);
    loans_->setColumnCount(4);
    loans_->setHeaderLabels({"Book", "Borrowed", "Due", "Renewals"});
    loans_->setRootIsDecorated(false);
    loans_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    return_ = new QPushButton("Return", this);
    renew_ = new QPushButton("Renew", this);
    auto *reload = new QPushButton("Refresh", this);
    auto *close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    status_ = new QLabel(this);
    auto *row = new QHBoxLayout;
    row->addWidget(return_);
    row->addWidget(renew_);
    row->addWidget(reload);
    row->addStretch();
    row->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(subscription_);
    layout->addWidget(loans_);
    layout->addWidget(status_);
    layout->addLayout(row);
    connect(return_, &QPushButton::clicked, this, &MyLoansDialog::return_selected);
    connect(renew_, &QPushButton::clicked, this, &MyLoansDialog::renew_selected);
    connect(reload, &QPushButton::clicked, this, &MyLoansDialog::refresh);
    // The Close button has the reject role, so the box emits `rejected` for it.
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    refresh();
}

void MyLoansDialog::refresh() {
    status_->setText("Loading your loans...");
    // The worker gets its own copy, since the dialog may be destroyed while the request runs.
    const FlaskAPIClient api = api_;
    // Carries the raw answer to the UI thread, as the background helper itself passes only a text.
    auto body = std::make_shared<QByteArray>();
    run_in_background(
        this,
        [api, body] {
            const ApiResponse r = api.get("/api/library/loans", 30.0);
            // get() returns error statuses normally; throwing turns them into the failed outcome
            // handled below.
            if (!r.ok()) throw core::ConnectionError(r.error_text());
            *body = r.body;
            return QString();
        },
        [this, body](const std::pair<bool, QString> &outcome) {
            if (!outcome.first) {
                // The rows of the last successful load stay in place.
                status_->setText("Could not load your loans: " + outcome.second);
                return;
            }
            show_loans(*body);
        });
}

void MyLoansDialog::show_loans(const QByteArray &body) {
    const QJsonObject answer = QJsonDocument::fromJson(body).object();
    const QJsonObject sub = answer.value("subscription").toObject();
    // A subscription that is missing, null or not an object reads as empty here.
    if (sub.isEmpty()) {
        subscription_->setText("No library subscription.");
    } else {
        // The call with three strings fills %1 to %3 in one pass; the two numbers then take %4 and
        // %5.
        subscription_->setText(QStringLiteral("Subscription: %1 (%2), until %3. Up to %4 books for %5 days.")
                                   .arg(sub.value("plan").toString(),
                                        sub.value("active").toBool() ? QString("active") : QString("inactive"),
                                        local_time(sub.value("expires_at").toString()))
                                   .arg(sub.value("max_loans").toInt())
                                   .arg(sub.value("loan_days").toInt()));
    }
    // Deletes the old rows, so no item pointer may be kept across a reload.
    loans_->clear();
    for (const QJsonValue &v : answer.value("loans").toArray()) {
        const QJsonObject loan = v.toObject();
        // Constructing the item with the tree as parent adds the row and gives the tree ownership.
        auto *item = new QTreeWidgetItem(loans_);
        const QString title = loan.value("title").toString();
        // A loan without a title shows its number, such as "Book 17".
        item->setText(0, title.isEmpty() ? QStringLiteral("Book %1").arg(loan.value("book_id").toInt()) : title);
        item->setText(1, local_time(loan.value("borrowed_at").toString()));
        item->setText(2, local_time(loan.value("due_at").toString()));
        item->setText(
            3, QStringLiteral("%1 / %2").arg(loan.value("renewals").toInt()).arg(loan.value("max_renewals").toInt()));
        // The id is kept on the first column for act_on_selected(), because the visible text may
        // be a title.
        item->setData(0, Qt::UserRole, loan.value("book_id").toInt());
        item->setData(0, Qt::UserRole + 1, loan.value("can_renew").toBool());
    }
    // Also clears the loading text when there are rows.
    status_->setText(loans_->topLevelItemCount() ? QString() : QString("You have no borrowed books."));
}

void MyLoansDialog::return_selected() { act_on_selected("return"); }
void MyLoansDialog::renew_selected() { act_on_selected("renew"); }

// `action` is both the last part of the request path and the choice of message: book 17 with
// "renew" posts to /api/library/loans/17/renew.
void MyLoansDialog::act_on_selected(const QString &action) {
    QTreeWidgetItem *item = loans_->currentItem();
    if (!item) {
        status_->setText("Select a book first.");
        return;
    }
    // Read before the request starts, since a reload may delete the row meanwhile.
    const int book_id = item->data(0, Qt::UserRole).toInt();
    const FlaskAPIClient api = api_;
    status_->setText(action == "return" ? "Returning..." : "Renewing...");
    run_in_background(
        this,
        [api, book_id, action] {
            const ApiResponse r = api.post(QStringLiteral("/api/library/loans/%1/%2").arg(book_id).arg(action),
                                           QJsonObject(), 30.0);
            if (!r.ok()) throw core::ConnectionError(r.error_text());
            return QString();
        },
        [this, action](const std::pair<bool, QString> &outcome) {
            if (!outcome.first) {
                status_->setText(outcome.second);
                return;
            }
            // The callback is optional, and calling an empty std::function throws. It runs only
            // after the server has agreed.
            if (on_change_) on_change_();
            refresh();
            // Set after refresh(), which writes its own loading text to the same label.
            status_->setText(action == "return" ? "Book returned." : "Loan renewed.");
        });
}

} // namespace eklo::reader
