/*
 * Keeps the problem results of one account in memory and in a JSON file, and exchanges them with
 * the server. Each result goes into books_ and is marked in unsent_ with a rising number; sync()
 * sends the marked ones in batches, drops the marks the server has accepted and merges newer
 * results from its answer. lock_ guards the maps and is held only for short work in memory, never
 * during a request or a file write. save() takes save_lock_ first and lock_ inside it, so it must
 * be called with lock_ released.
 */
#include "eklo_reader/problems/progress.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"
#include "eklo_reader/auth/auth_manager.h"
#include "eklo_reader/auth/server_auth_client.h"
#include "eklo_reader/core/reader_state_dir.h"
#include "eklo_reader/problems/catalog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <thread>

namespace eklo::reader {

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger("eklo.reader.problems");
    return logger;
}

// Gives one book the same map key however its id arrives: the number 7 and the text "007" both
// become "7".
QString book_text(const QVariant &book_id) {
    bool ok = false;
    const qlonglong n = book_id.toLongLong(&ok);
    if (ok) return QString::number(n);
    return book_id.toString().trimmed();
}

// The damaged file is kept beside the store before a save replaces it.
void keep_damaged(const QString &path) {
    // QFile::copy does not overwrite, so a later damaged file gets a name with the UTC time and
    // the first copy stays as it was.
    QString aside = path + QStringLiteral(".damaged");
    if (QFile::exists(aside))
        aside += QStringLiteral("-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    QFile::copy(path, aside);
}

} // namespace

// Page 12, position 3 gives "12-3"; without positions, the first such problem of the page is
// "12-0" and the second "12-0-2". The keys are stored in the file and sent to the server, so
// another format would cut existing results off from their problems.
QString problem_key(const Problem &problem) {
    if (problem.position == 0 && problem.unplaced_rank >= 2)
        return QStringLiteral("%1-0-%2").arg(problem.page).arg(problem.unplaced_rank);
    return QStringLiteral("%1-%2").arg(problem.page).arg(problem.position);
}

QString progress_file_stem(const QString &account) {
    static const QRegularExpression other(QStringLiteral("[^\\p{L}\\p{N}_.@-]+"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    // Each run of other characters becomes one "_", so "Eva/Q 1" gives "eva_q_1" and no folder
    // separator gets into the file name.
    QString stem = account.toLower().replace(other, QStringLiteral("_")).left(80);
    // "." and ".." alone would name the folder itself or its parent.
    if (stem.isEmpty() || stem == u"." || stem == u"..") stem = QStringLiteral("guest");
    return stem;
}

ProblemProgress::ProblemProgress(const QString &account_, const QString &folder)
    : account(account_.isEmpty() ? QStringLiteral("guest") : account_) {
    const QString dir = folder.isEmpty() ? QDir(reader_state_dir()).filePath(QStringLiteral("problem_progress"))
                                         : folder;
    path = QDir(dir).filePath(progress_file_stem(account) + QStringLiteral(".json"));
    // A missing file is the normal start of a new account: an empty store, not a damaged one.
    if (!QFile::exists(path)) return;
    QJsonParseError error{};
    QByteArray bytes;
    bool readable = true;
    try {
        bytes = core::read_file_bytes(path);
    } catch (const std::exception &) {
        readable = false;
    }
    const QJsonDocument doc = readable ? QJsonDocument::fromJson(bytes, &error) : QJsonDocument();
    if (!readable || error.error != QJsonParseError::NoError || !doc.isObject()) {
        log().warning(QStringLiteral("Problem progress file is damaged: %1").arg(path));
        // The store starts empty and the file is left alone for now; the flag makes the next
        // save() set a copy aside before it overwrites the file.
        damaged_ = true;
        return;
    }
    const QJsonObject root = doc.object();
    const QJsonObject books = root.value("books").toObject();
    for (auto b = books.begin(); b != books.end(); ++b) {
        const QJsonObject results = b.value().toObject();
        for (auto r = results.begin(); r != results.end(); ++r) {
            if (r.value().isObject()) books_[b.key()][r.key()] = r.value().toObject();
        }
    }
    for (const QJsonValue &pair : root.value("unsent").toArray()) {
        const QJsonArray p = pair.toArray();
        // 0 is below every number that record_locked() gives out, so a new result for the same key
        // during a sync is told apart from this one.
        if (p.size() == 2 && p[0].isString() && p[1].isString()) unsent_[{p[0].toString(), p[1].toString()}] = 0;
    }
}

// UTC with a fixed width, so that comparing two of these texts compares their times; the merge in
// sync_batch() depends on that.
QString ProblemProgress::_now() const { return now().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")); }

void ProblemProgress::save() {
    // Held from the snapshot to the end of the write. Otherwise a slower save with an older
    // snapshot could replace the file of a newer one.
    std::lock_guard saving(save_lock_);
    QJsonObject root;
    {
        // Only the copying needs lock_; lookups and new results do not wait for the disk.
        std::lock_guard guard(lock_);
        root.insert("account", account);
        QJsonObject books;
        for (auto b = books_.begin(); b != books_.end(); ++b) {
            QJsonObject results;
            for (auto r = b.value().begin(); r != b.value().end(); ++r) results.insert(r.key(), r.value());
            books.insert(b.key(), results);
        }
        root.insert("books", books);
        QJsonArray unsent;
        for (const auto &[key, _] : unsent_) unsent.append(QJsonArray{key.first, key.second});
        root.insert("unsent", unsent);
    }
    try {
        if (damaged_ && QFile::exists(path)) keep_damaged(path);
        // Cleared so that later saves do not set aside the good file written next.
        damaged_ = false;
        core::write_file_atomic(path, core::to_json_text(root, -1));
    } catch (const std::exception &e) {
        // The results stay in memory, and since each save writes the whole store, the next one
        // that succeeds includes them.
        log().error(QStringLiteral("Could not save problem progress: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Gives a copy, which stays valid after the lock is released. A reset problem still has a record
// here; status() is what hides it.
std::optional<QJsonObject> ProblemProgress::result(const QVariant &book_id, const QString &key) const {
    std::lock_guard guard(lock_);
    const auto b = books_.constFind(book_text(book_id));
    if (b == books_.constEnd()) return std::nullopt;
    const auto r = b->constFind(key);
    if (r == b->constEnd()) return std::nullopt;
    return r.value();
}

std::optional<QString> ProblemProgress::status(const QVariant &book_id, const QString &key) const {
    const auto r = result(book_id, key);
    if (!r) return std::nullopt;
    const QString s = r->value("status").toString();
    if (s == CLEARED) return std::nullopt;
    return s;
}

// The caller must hold lock_.
void ProblemProgress::record_locked(const QString &book, const QString &key, const QString &status, int attempts) {
    const auto b = books_.constFind(book);
    std::optional<QJsonObject> previous;
    if (b != books_.constEnd() && b->contains(key)) previous = b->value(key);
    // After a reset the history starts anew, so the next result also becomes "first". Without one,
    // "failed" followed by "solved" keeps "failed" as first.
    const bool fresh = !previous || previous->value("status").toString() == CLEARED;
    QString first = status;
    if (!fresh && previous->contains("first") && !previous->value("first").toString().isEmpty())
        first = previous->value("first").toString();
    books_[book][key] = QJsonObject{{"status", status}, {"first", first}, {"attempts", attempts}, {"at", _now()}};
    // A result recorded again gets a higher number, which shows sync_batch() that the mark is
    // newer than what it sent.
    unsent_[{book, key}] = ++records_;
}

void ProblemProgress::record(const QVariant &book_id, const QString &key, const QString &status, int attempts) {
    {
        std::lock_guard guard(lock_);
        record_locked(book_text(book_id), key, status, attempts);
    }
    save();
}

// A reset is written as a CLEARED record instead of removing the entry, so it is sent like any
// result and its newer time wins over an older one from the server. Keys without a record are
// skipped and not counted.
int ProblemProgress::reset(const QVariant &book_id, const QStringList &keys) {
    const QString book = book_text(book_id);
    int count = 0;
    {
        std::lock_guard guard(lock_);
        for (const QString &key : keys) {
            if (!books_.value(book).contains(key)) continue;
            record_locked(book, key, CLEARED, 0);
            ++count;
        }
    }
    if (count) save();
    return count;
}

QMap<QString, int> ProblemProgress::summary(const QVariant &book_id, const QStringList &keys) const {
    QMap<QString, int> out{{"total", 0}, {"solved", 0}, {"failed", 0}, {"shown", 0}, {"new", 0}};
    for (const QString &key : keys) {
        ++out["total"];
        const QString s = status(book_id, key).value_or(QString());
        if (SOLVED.contains(s)) ++out["solved"];
        else if (s == u"failed" || s == u"shown") ++out[s];
        else ++out["new"];
    }
    return out;
}

QMap<QString, QMap<QString, QJsonObject>> ProblemProgress::books() const {
    std::lock_guard guard(lock_);
    return books_;
}

std::set<ProblemProgress::Key> ProblemProgress::unsent() const {
    std::lock_guard guard(lock_);
    std::set<Key> out;
    for (const auto &[key, _] : unsent_) out.insert(key);
    return out;
}

// Sends one batch and merges the answer. On false no mark of this batch has been dropped, so a
// later sync sends it again. The caller must not hold lock_.
bool ProblemProgress::sync_batch(const ServerAuthClient &client, const QString &token, std::map<Key, quint64> batch,
                                 std::set<QString> &refused_books) {
    // Drops books refused in an earlier batch or in the previous round of this one; their marks in
    // unsent_ remain.
    std::erase_if(batch, [&](const auto &entry) { return refused_books.count(entry.first.first) > 0; });
    QJsonArray items;
    {
        std::lock_guard guard(lock_);
        for (const auto &[key, _] : batch) {
            const auto b = books_.constFind(key.first);
            if (b == books_.constEnd() || !b->contains(key.second)) continue;
            QJsonObject item = b->value(key.second);
            item.insert("book_id", key.first.toLongLong());
            item.insert("key", key.second);
            items.append(item);
        }
    }
    // The token is set on a copy, as the client is const and shared.
    FlaskAPIClient api = client.api;
    api.token = token;
    ApiResponse response;
    try {
        // The list may be empty, when nothing was pending or every book was refused; the request
        // then serves to fetch the server's results.
        response = api.post(QStringLiteral("/api/reader/problem-progress"), QJsonObject{{"items", items}}, TIMEOUT);
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("Problem progress sync failed: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    if (response.status == 403) {
        // One book the account can no longer read must not hold back the results of the others;
        // its own stay unsent, for a later sync once the book is readable again.
        const QJsonValue refused = QJsonDocument::fromJson(response.body).object().value("book_id");
        const QString book = refused.isDouble() ? QString::number(refused.toInteger()) : QString();
        // Ensures that the retry ends: the refused book is in this batch and is removed at the
        // start of the next round, so the batch shrinks each time. A 403 that names no book of the
        // batch is treated as a plain error below.
        const bool in_batch = std::any_of(batch.begin(), batch.end(),
                                          [&](const auto &entry) { return entry.first.first == book; });
        if (!book.isEmpty() && in_batch) {
            log().warning(
                QStringLiteral("Problem progress sync: no access to book %1; its results stay unsent").arg(book));
            refused_books.insert(book);
            return sync_batch(client, token, std::move(batch), refused_books);
        }
    }
    if (response.status >= 400) {
        log().warning(QStringLiteral("Problem progress sync: HTTP %1").arg(response.status));
        return false;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(response.body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        log().warning(QStringLiteral("Problem progress sync failed: the answer is not a JSON object"));
        return false;
    }
    const QJsonValue server_items = doc.object().value("items");
    std::lock_guard guard(lock_);
    for (const auto &[key, number] : batch) {
        const auto it = unsent_.find(key);
        // Numbers guard results recorded during the request. If 4 was sent and the problem was
        // recorded again as 5, the mark stays and the newer result goes out with the next sync.
        if (it != unsent_.end() && it->second <= number) unsent_.erase(it);
    }
    for (const QJsonValue &value : server_items.toArray()) {
        if (!value.isObject()) continue;
        const QJsonObject item = value.toObject();
        const QJsonValue book_value = item.value("book_id");
        // Ids and keys may come as numbers or texts; both become text, to match the keys of
        // books_.
        const QString book = book_value.isDouble() ? QString::number(book_value.toInteger()) : book_value.toString();
        const QJsonValue key_value = item.value("key");
        const QString key = key_value.isDouble() ? QString::number(key_value.toInteger()) : key_value.toString();
        if (book.isEmpty() || key.isEmpty() || !item.value("status").isString()) continue;
        const auto b = books_.constFind(book);
        const bool known = b != books_.constEnd() && b->contains(key);
        const QString at = item.value("at").toString();
        // Only a strictly later time replaces a local result; with equal times, or none from the
        // server, the local one stays. A problem unknown here is always taken over.
        if (known && !(at > b->value(key).value("at").toString())) continue;
        // Not marked in unsent_, because the server already has it.
        books_[book][key] = QJsonObject{{"status", item.value("status").toString()},
                                        {"first", item.value("first")},
                                        {"attempts", item.value("attempts").toInt()},
                                        {"at", at}};
    }
    return true;
}

bool ProblemProgress::sync(const ServerAuthClient &client) {
    const QString token = client.token_cache().value("token").toString();
    if (token.isEmpty()) return false;
    std::map<Key, quint64> pending;
    {
        std::lock_guard guard(lock_);
        // The numbers are copied with the keys: they are the state that sync_batch() compares with
        // after each request.
        pending = unsent_;
    }
    bool ok = true;
    std::set<QString> refused_books;
    // One request goes out even with nothing to send, so that results held by the server still
    // arrive.
    if (pending.empty()) ok = sync_batch(client, token, {}, refused_books);
    auto it = pending.begin();
    // The first failed batch ends the loop. Marks dropped for earlier batches are then gone in
    // memory only, until the next save() writes them.
    while (ok && it != pending.end()) {
        std::map<Key, quint64> batch;
        for (int n = 0; n < SYNC_BATCH && it != pending.end(); ++n, ++it) batch.insert(*it);
        ok = sync_batch(client, token, batch, refused_books);
    }
    if (ok) save();
    // A refused book makes the outcome false although the other books' results were sent and
    // saved.
    return ok && refused_books.empty();
}

// A server sign-in counts only with both token and user name, and goes before the local account. A
// local user with id -999 is passed over and ends as "guest", while an id that is not a number
// does not matter.
QString account_name(const ServerAuthClient *client, const AuthManager *auth) {
    if (client) {
        const QString token = client->token_cache().value("token").toString();
        const QString user = client->token_cache().value("username").toString();
        if (!token.isEmpty() && !user.isEmpty()) return user;
    }
    if (auth && auth->current_user()) {
        const QString user = auth->current_user()->value("username").toString();
        bool ok = false;
        const int id = auth->current_user()->value("user_id").toInt(&ok);
        if (!user.isEmpty() && !(ok && id == -999)) return user;
    }
    return QStringLiteral("guest");
}

std::shared_ptr<ProblemProgress> progress_for(const QString &account) {
    static std::mutex mutex;
    static std::map<QString, std::shared_ptr<ProblemProgress>> stores;
    const QString name = account.isEmpty() ? QStringLiteral("guest") : account;
    // Keyed by the file as well, so a state folder set for a test run has stores of its own.
    const QString key = QDir(reader_state_dir()).filePath(name);
    // Held while the store is created too, so two threads asking for one account get the same
    // object. Two stores on one file would overwrite each other's results.
    std::lock_guard guard(mutex);
    auto &store = stores[key];
    if (!store) store = std::make_shared<ProblemProgress>(name);
    return store;
}

void sync_in_background(std::shared_ptr<ProblemProgress> store, std::shared_ptr<const ServerAuthClient> client,
                        std::function<void(bool)> on_done) {
    // on_done is not called in this case.
    if (!store || !client) return;
    // The detached thread owns the store and the client through its shared pointers, so the caller
    // may drop its own at once. on_done runs on this thread.
    std::thread([store = std::move(store), client = std::move(client), on_done = std::move(on_done)] {
        const bool ok = store->sync(*client);
        if (on_done) on_done(ok);
    }).detach();
}

} // namespace eklo::reader
