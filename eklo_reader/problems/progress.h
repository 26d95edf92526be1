#pragma once
// The reader's memory of tried problems: one store per account, saved as a JSON file in the
// reader's state folder and merged with the central server (the later "at" of a problem wins).
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace eklo::reader {

class AuthManager;
class ServerAuthClient;
struct Problem;

inline const QStringList SOLVED{QStringLiteral("solved"), QStringLiteral("solved_after_mistakes")};
inline const QString CLEARED = QStringLiteral("cleared");
inline constexpr int TIMEOUT = 20;
// Items of one sync request: the server refuses bodies over 1 MiB.
inline constexpr int SYNC_BATCH = 1000;

// "{page}-{position}" of the question's link; the n-th problem (n >= 2) of a page without
// positions is "{page}-0-{n}".
QString problem_key(const Problem &problem);
// The account's file name without ".json": lower case, runs of other characters than letters,
// digits, "_", ".", "@" and "-" as one "_", at most 80 characters; "guest" when nothing is left.
QString progress_file_stem(const QString &account);

class ProblemProgress {
public:
    using Key = std::pair<QString, QString>; // book id as text, problem key

    // Loads "problem_progress/<stem>.json" of the reader's state folder, or of `folder` when given.
    explicit ProblemProgress(const QString &account, const QString &folder = QString());

    QString account;
    QString path;
    // The time of a record (UTC); replaceable for tests.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

    void save();
    std::optional<QJsonObject> result(const QVariant &book_id, const QString &key) const;
    // None when not tried (no result, or a cleared one).
    std::optional<QString> status(const QVariant &book_id, const QString &key) const;
    void record(const QVariant &book_id, const QString &key, const QString &status, int attempts);
    // Clears every given key that has a result; returns their number.
    int reset(const QVariant &book_id, const QStringList &keys);
    // "total", "solved", "failed", "shown" and "new".
    QMap<QString, int> summary(const QVariant &book_id, const QStringList &keys) const;
    // Sends the unsent results and merges the server's; false when not signed in or on failure.
    bool sync(const ServerAuthClient &client);

    QMap<QString, QMap<QString, QJsonObject>> books() const;
    std::set<Key> unsent() const;

private:
    QString _now() const;
    void record_locked(const QString &book, const QString &key, const QString &status, int attempts);
    // One request with the given items; merges the answer. False on failure.
    // A book the server refuses (the account may no longer read it) joins refused_books; the rest of
    // the batch is sent again without it.
    bool sync_batch(const ServerAuthClient &client, const QString &token, std::map<Key, quint64> batch,
                    std::set<QString> &refused_books);

    mutable std::mutex lock_;
    std::mutex save_lock_;
    QMap<QString, QMap<QString, QJsonObject>> books_;
    // Unsent entries with the number of their latest record, so a record made while its request
    // is under way stays unsent.
    std::map<Key, quint64> unsent_;
    quint64 records_ = 0;
    bool damaged_ = false;
};

// The account whose results are kept: the signed-in server user, else the current non-guest user,
// else "guest".
QString account_name(const ServerAuthClient *client, const AuthManager *auth);
// One store per account name for the life of the process.
std::shared_ptr<ProblemProgress> progress_for(const QString &account);
// Runs the store's sync on a thread of its own and calls on_done(result) there. Nothing without a
// client.
void sync_in_background(std::shared_ptr<ProblemProgress> store, std::shared_ptr<const ServerAuthClient> client,
                        std::function<void(bool)> on_done = {});

} // namespace eklo::reader
