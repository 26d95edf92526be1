#include "eklo_book/editor/translator/translator_auto.h"

#include "eklo_book/editor/translator/translator_drafts.h"
#include "eklo_book/editor/translator/translator_providers.h"
#include "eklo_core/trace_points.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace eklo::book::translator {

GeminiQuotaError::GeminiQuotaError(double delay, QString provider)
    : core::RuntimeError(provider +
                         QStringLiteral(": quota/rate limit reached (HTTP 429). Saved blocks were kept. Automatic "
                                        "processing will wait before retrying.")),
      provider_(std::move(provider)), server_delay_(std::max(0.0, delay)) {}

GeminiQuotaError GeminiQuotaError::from_response(const core::http::Response &response, const QString &provider) {
    double delay = 0.0;
    bool ok = false;
    const double header = QString::fromLatin1(response.header("Retry-After")).trimmed().toDouble(&ok);
    if (ok) delay = std::max(delay, header);
    const QJsonDocument doc = QJsonDocument::fromJson(response.body);
    if (doc.isObject()) {
        for (const QJsonValue &detail : doc.object().value("error").toObject().value("details").toArray()) {
            if (!detail.isObject()) break;
            const QJsonObject o = detail.toObject();
            if (!o.value("@type").toString().endsWith(QLatin1String("RetryInfo"))) continue;
            QString text = o.value("retryDelay").toString(QStringLiteral("0s")).trimmed();
            if (text.endsWith(u's')) text.chop(1);
            bool number = false;
            const double seconds = text.toDouble(&number);
            if (!number) break;
            delay = std::max(delay, seconds);
        }
    }
    return GeminiQuotaError(delay, provider);
}

void StopEvent::set() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    changed_.notify_all();
}

void StopEvent::clear() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool StopEvent::is_set() const {
    std::lock_guard lock(mutex_);
    return set_;
}

bool StopEvent::wait(double seconds) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return set_; });
    return set_;
}

namespace {

const QString GEMINI_AUTO = QStringLiteral("@gemini_auto");

int whole(const QJsonValue &value, int fallback) {
    if (value.isDouble()) return static_cast<int>(value.toDouble());
    bool ok = false;
    const int n = value.toString().trimmed().toInt(&ok);
    return ok ? n : fallback;
}

double number(const QJsonValue &value, double fallback) {
    if (value.isDouble()) return value.toDouble();
    bool ok = false;
    const double n = value.toString().trimmed().toDouble(&ok);
    return ok ? n : fallback;
}

bool flag(const JsonRecord &options, const QString &key, bool fallback) {
    return options.contains(key) ? options.value(key).toBool(fallback) : fallback;
}

QString utc_text(double seconds, bool fractions) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(seconds * 1000.0)), Qt::UTC);
    const bool has_fraction = fractions && t.time().msec() != 0;
    return t.toString(has_fraction ? QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")
                                   : QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
           QStringLiteral("+00:00");
}

// The short name of a function as std::source_location spells it ("void ns::C::f(int)" -> "f").
QString short_function(const char *name) {
    QString f = QString::fromUtf8(name);
    const qsizetype paren = f.indexOf(u'(');
    if (paren >= 0) f.truncate(paren);
    const qsizetype scope = f.lastIndexOf(QLatin1String("::"));
    if (scope >= 0) f = f.mid(scope + 2);
    const qsizetype blank = f.lastIndexOf(u' ');
    if (blank >= 0) f = f.mid(blank + 1);
    return f;
}

QJsonValue scope_of(const JsonRecord &options, const QString &task) {
    const QString base = QStringLiteral("auto_") + task;
    QJsonObject o;
    o.insert(QStringLiteral("scope"), options.value(base + QStringLiteral("_scope")));
    o.insert(QStringLiteral("from"), options.value(base + QStringLiteral("_from")));
    o.insert(QStringLiteral("to"), options.value(base + QStringLiteral("_to")));
    return o;
}

} // namespace

bool automatic_task_enabled(const TranslationUnit &unit, const JsonRecord &options, const QString &task) {
    const QString base = QStringLiteral("auto_") + task;
    if (!flag(options, base, task == QLatin1String("translate"))) return false;
    if (options.text(base + QStringLiteral("_scope")) != QLatin1String("Range")) return true;
    const int from = whole(options.value(base + QStringLiteral("_from")), 1);
    const int to = whole(options.value(base + QStringLiteral("_to")), 1);
    return from <= unit.page && unit.page <= to;
}

bool automatic_job_needed(const TranslationUnit &unit, const std::optional<JsonRecord> &draft, bool translate,
                          bool edit, const std::optional<JsonRecord> &options) {
    if (options) {
        translate = automatic_task_enabled(unit, *options, QStringLiteral("translate"));
        edit = automatic_task_enabled(unit, *options, QStringLiteral("edit"));
    }
    if (unit.source_language == QLatin1String("uk")) translate = false;
    const QString text = draft ? draft->text(QStringLiteral("text")).trimmed() : QString();
    const QString request = draft ? draft->text(QStringLiteral("pending_task")) : QString();
    if (request == QLatin1String("review")) return false;
    if (request == QLatin1String("translate")) return translate;
    if (request == QLatin1String("edit")) return edit && !text.isEmpty();
    if (translate && text.isEmpty() && unit.target.value_or(QString()).trimmed().isEmpty()) return true;
    return edit && !text.isEmpty() && (!draft || draft->text(QStringLiteral("agent")).isEmpty()) &&
           (!draft || draft->text(QStringLiteral("status")) != QLatin1String("Edited"));
}

JsonRecord prepare_requested_translation(const TranslationUnit &unit, const JsonRecord &draft) {
    EKLO_TRACE_POINT();
    if (draft.text(QStringLiteral("pending_task")) != QLatin1String("translate") ||
        draft.contains(QStringLiteral("task_started")))
        return draft;
    JsonRecord fresh = new_draft(unit);
    fresh.set(QStringLiteral("text"), QString());
    fresh.set(QStringLiteral("pending_task"), QStringLiteral("translate"));
    fresh.set(QStringLiteral("task_started"), true);
    fresh.set(QStringLiteral("status"), QStringLiteral("Needs translation"));
    return fresh;
}

RequestPacer::RequestPacer(double seconds, std::shared_ptr<StopEvent> stop)
    : seconds_(seconds), stop_(std::move(stop)) {}

void RequestPacer::operator()() {
    if (stop_ && stop_->is_set()) throw Cancelled();
    if (std::exchange(first_, false) || seconds_ <= 0) return;
    if (!stop_) {
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds_));
        return;
    }
    if (stop_->wait(seconds_)) throw Cancelled();
}

AutomaticSettings AutomaticSettings::from_options(const JsonRecord &o) {
    EKLO_TRACE_POINT();
    AutomaticSettings a;
    const auto text = [&o](const char *key, const QString &fallback) {
        const QString v = o.text(QString::fromLatin1(key)).trimmed();
        return v.isEmpty() ? fallback : v;
    };
    const auto whole = [&o](const char *key, int fallback) {
        const QJsonValue v = o.value(QString::fromLatin1(key));
        bool ok = false;
        const int n = v.isDouble() ? static_cast<int>(v.toDouble()) : v.toString().trimmed().toInt(&ok);
        return v.isDouble() || ok ? n : fallback;
    };
    a.gemini_auto_resume = flag(o, QStringLiteral("gemini_auto_resume"), false);
    a.auto_translate = flag(o, QStringLiteral("auto_translate"), true);
    a.auto_edit = flag(o, QStringLiteral("auto_edit"), false);
    a.auto_translate_scope = text("auto_translate_scope", a.auto_translate_scope);
    a.auto_edit_scope = text("auto_edit_scope", a.auto_edit_scope);
    a.auto_translate_from = whole("auto_translate_from", 1);
    a.auto_translate_to = whole("auto_translate_to", 1);
    a.auto_edit_from = whole("auto_edit_from", 1);
    a.auto_edit_to = whole("auto_edit_to", 1);
    a.auto_request_seconds = number(o.value(QStringLiteral("auto_request_seconds")), 0.0);
    a.auto_quota_minutes = number(o.value(QStringLiteral("auto_quota_minutes")), 60.0);
    a.auto_quota_follow_server = flag(o, QStringLiteral("auto_quota_follow_server"), false);
    a.auto_engine = text("auto_engine", a.auto_engine);
    a.auto_editor_engine = text("auto_editor_engine", text("editor_engine", QStringLiteral("Agent API")));
    a.auto_skip_page_errors = flag(o, QStringLiteral("auto_skip_page_errors"), true);
    a.zh_batch_pages = whole("zh_batch_pages", 8);
    a.zh_edit_batch_pages = whole("zh_edit_batch_pages", 6);
    if (o.value(QStringLiteral("zh_edit_languages")).isArray()) {
        a.zh_edit_languages.clear();
        for (const QJsonValue &v : o.value(QStringLiteral("zh_edit_languages")).toArray())
            if (v.isString()) a.zh_edit_languages << v.toString();
    }
    return a;
}

QJsonArray error_location(const char *file, const char *function, int line) {
    QJsonObject frame;
    frame.insert(QStringLiteral("file"), QFileInfo(QString::fromUtf8(file)).fileName());
    frame.insert(QStringLiteral("function"), short_function(function));
    frame.insert(QStringLiteral("line"), line);
    return QJsonArray{frame};
}

GeminiJournal::GeminiJournal(std::shared_ptr<const DraftStore> store_)
    : store(std::move(store_)), path(QFileInfo(store->path()).absolutePath() + QStringLiteral("/gemini-") +
                                     store->namespace_() + QStringLiteral(".log")),
      lock_path(QFileInfo(store->path()).absolutePath() + QStringLiteral("/translation-") + store->namespace_() +
                QStringLiteral(".lock")),
      clock([] { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }) {}

GeminiJournal::~GeminiJournal() { release(); }

JsonRecord GeminiJournal::state() const { return store->get(GEMINI_AUTO).value_or(JsonRecord()); }

void GeminiJournal::update(const JsonRecord &values) {
    store->merge(GEMINI_AUTO, [&values](std::optional<JsonRecord> current) {
        JsonRecord merged = current.value_or(JsonRecord());
        for (const auto &[key, value] : values.members()) merged.set(key, value);
        return merged;
    });
}

JsonRecord GeminiJournal::options() const { return store->get(QStringLiteral("@options")).value_or(JsonRecord()); }

void GeminiJournal::set_context(const QString &key, const QJsonValue &value) {
    std::lock_guard lock(records_mutex_);
    context.set(key, value);
}

void GeminiJournal::log(const QString &event, const JsonRecord &fields) {
    std::lock_guard lock(records_mutex_);
    if (event == QLatin1String("page_saved"))
        totals.set(QStringLiteral("pages"), totals.value(QStringLiteral("pages")).toInt() + 1);
    else if (event == QLatin1String("editing_saved"))
        totals.set(QStringLiteral("edited_pages"), totals.value(QStringLiteral("edited_pages")).toInt() + 1);
    JsonRecord record;
    record.set(QStringLiteral("time"), utc_text(std::floor(clock()), false));
    record.set(QStringLiteral("event"), event);
    for (const auto &[key, value] : context.members()) record.set(key, value);
    for (const auto &[key, value] : fields.members()) record.set(key, value);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        throw core::OSError(QStringLiteral("Cannot write the activity log ") + path + QStringLiteral(": ") +
                            file.errorString());
    file.write(record.to_json().toUtf8() + '\n');
}

void GeminiJournal::log_settings(bool auto_resume) {
    JsonRecord fields;
    fields.set(QStringLiteral("auto_resume"), auto_resume);
    log(QStringLiteral("settings"), fields);
}

void GeminiJournal::report(const JsonRecord &fields) {
    std::lock_guard lock(records_mutex_);
    const bool status = fields.contains(QStringLiteral("http_status"));
    if (status) totals.set(QStringLiteral("requests"), totals.value(QStringLiteral("requests")).toInt() + 1);
    const QJsonObject usage = fields.value(QStringLiteral("usage")).toObject();
    for (auto it = usage.begin(); it != usage.end(); ++it)
        if (it.value().isDouble()) totals.set(it.key(), totals.value(it.key()).toDouble() + it.value().toDouble());
    JsonRecord own;
    if (status) own.set(QStringLiteral("http_status"), fields.value(QStringLiteral("http_status")));
    else own.set(QStringLiteral("usage"), fields.value(QStringLiteral("usage")));
    log(status ? QStringLiteral("request") : QStringLiteral("tokens"), own);
}

double GeminiJournal::retry_time(const std::optional<JsonRecord> &given) const {
    const JsonRecord s = given ? *given : state();
    if (!s.contains(QStringLiteral("quota_at"))) return number(s.value(QStringLiteral("retry_at")), 0.0);
    const JsonRecord o = options();
    const double quota_at = number(s.value(QStringLiteral("quota_at")), 0.0);
    const double wait = std::max(60.0, number(o.value(QStringLiteral("auto_quota_minutes")), 60.0) * 60.0);
    if (!flag(o, QStringLiteral("auto_quota_follow_server"), false)) return quota_at + wait;
    const double server = s.contains(QStringLiteral("quota_server_delay"))
                              ? number(s.value(QStringLiteral("quota_server_delay")), 0.0)
                              : std::max(0.0, number(s.value(QStringLiteral("retry_at")), quota_at) - quota_at);
    return quota_at + std::max(wait, server);
}

bool GeminiJournal::due(std::optional<double> now) const {
    const JsonRecord s = state();
    if (s.value(QStringLiteral("paused")).toBool()) return false;
    return now.value_or(clock()) >= retry_time(s);
}

std::optional<JsonRecord> GeminiJournal::last_record() const {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const qint64 size = file.size();
    file.seek(std::max<qint64>(0, size - 4096));
    const QStringList lines = QString::fromUtf8(file.read(4096)).split(u'\n', Qt::SkipEmptyParts);
    if (lines.isEmpty()) return std::nullopt;
    try {
        return JsonRecord::from_json(lines.back());
    } catch (const core::ValueError &) {
        return std::nullopt;
    }
}

void GeminiJournal::recover_legacy_preflight() {
    const JsonRecord s = state();
    if (s.members().size() != 1 || s.value(QStringLiteral("paused")) != QJsonValue(true)) return;
    const std::optional<JsonRecord> last = last_record();
    if (!last || last->text(QStringLiteral("event")) != QLatin1String("preflight_error") ||
        last->text(QStringLiteral("reason")) != QLatin1String("AttributeError"))
        return;
    JsonRecord fix;
    fix.set(QStringLiteral("paused"), false);
    fix.set(QStringLiteral("startup_fix"), 2);
    update(fix);
    JsonRecord reason;
    reason.set(QStringLiteral("reason"), QStringLiteral("NULL target handling fixed"));
    log(QStringLiteral("startup_recovered"), reason);
}

bool GeminiJournal::resume_after_source_refresh(const QList<TranslationUnit> &units) {
    const JsonRecord s = state();
    const QString why = s.text(QStringLiteral("pause_reason"));
    if (!s.value(QStringLiteral("paused")).toBool() ||
        (why != QLatin1String("source_changed") && why != QLatin1String("preflight_error")))
        return false;
    if (why == QLatin1String("preflight_error")) {
        // Only the run's own source check qualifies; its line moves with every edit of the file.
        const std::optional<JsonRecord> last = last_record();
        if (!last || last->text(QStringLiteral("event")) != QLatin1String("preflight_error") ||
            last->text(QStringLiteral("reason")) != QLatin1String("ValueError"))
            return false;
        const QJsonArray frames = last->value(QStringLiteral("location")).toArray();
        if (frames.size() != 1) return false;
        const QJsonObject frame = frames.first().toObject();
        if (QFileInfo(frame.value(QStringLiteral("file")).toString()).completeBaseName() !=
                QLatin1String("translator_run") ||
            frame.value(QStringLiteral("function")).toString() != QLatin1String("translate"))
            return false;
    }
    const JsonRecord o = options();
    for (const TranslationUnit &unit : units) {
        if (unit.kind != QLatin1String("Page")) continue;
        const std::optional<JsonRecord> draft = store->get(unit.key);
        if (draft && automatic_job_needed(unit, draft, true, false, o) &&
            draft->value(QStringLiteral("source")) != QJsonValue(unit.source))
            return false;
    }
    JsonRecord lift;
    lift.set(QStringLiteral("paused"), false);
    lift.set(QStringLiteral("pause_reason"), QJsonValue::Null);
    update(lift);
    log(QStringLiteral("source_conflict_resolved"));
    return true;
}

bool GeminiJournal::acquire() {
    // Refused while held here too: a nested holder's release would free the outer holder's book.
    if (lock_fd_ >= 0) return false;
    const QByteArray name = QFile::encodeName(lock_path);
    const int fd = ::open(name.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw core::OSError(QStringLiteral("Cannot open the book lock ") + lock_path);
    // flock locks belong to the open file, so a second open in this process is refused too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    if (::lseek(fd, 0, SEEK_END) == 0 && ::write(fd, "0", 1) != 1) {
        ::close(fd);
        throw core::OSError(QStringLiteral("Cannot write the book lock ") + lock_path);
    }
    lock_fd_ = fd;
    return true;
}

void GeminiJournal::release() {
    const int fd = lock_fd_.exchange(-1);
    if (fd >= 0) ::close(fd);
}

void GeminiJournal::run(const std::function<void()> &function, bool automatic) {
    const double start = clock();
    totals = JsonRecord();
    totals.set(QStringLiteral("requests"), 0);
    totals.set(QStringLiteral("pages"), 0);
    struct Finish {
        GeminiJournal &journal;
        double start;
        ~Finish() noexcept(false) {
            try {
                JsonRecord fields;
                fields.set(QStringLiteral("elapsed_seconds"), std::round((journal.clock() - start) * 10.0) / 10.0);
                fields.set(QStringLiteral("totals"),
                           QJsonDocument::fromJson(journal.totals.to_json().toUtf8()).object());
                journal.log(QStringLiteral("finish"), fields);
            } catch (...) {
                journal.release();
                if (std::uncaught_exceptions() == 0) throw;
                return;
            }
            journal.release();
        }
    } finish{*this, start};
    JsonRecord begin;
    begin.set(QStringLiteral("last_start"), start);
    begin.set(QStringLiteral("paused"), false);
    begin.set(QStringLiteral("pause_reason"), QJsonValue::Null);
    update(begin);
    const JsonRecord o = options();
    JsonRecord fields;
    fields.set(QStringLiteral("automatic"), automatic);
    fields.set(QStringLiteral("translate"), flag(o, QStringLiteral("auto_translate"), true));
    fields.set(QStringLiteral("edit"), flag(o, QStringLiteral("auto_edit"), false));
    fields.set(QStringLiteral("request_delay_seconds"), o.contains(QStringLiteral("auto_request_seconds"))
                                                            ? o.value(QStringLiteral("auto_request_seconds"))
                                                            : QJsonValue(0));
    fields.set(QStringLiteral("quota_delay_minutes"), o.contains(QStringLiteral("auto_quota_minutes"))
                                                          ? o.value(QStringLiteral("auto_quota_minutes"))
                                                          : QJsonValue(60));
    QJsonObject scopes;
    scopes.insert(QStringLiteral("translate"), scope_of(o, QStringLiteral("translate")));
    scopes.insert(QStringLiteral("edit"), scope_of(o, QStringLiteral("edit")));
    fields.set(QStringLiteral("page_scopes"), scopes);
    log(QStringLiteral("start"), fields);
    // The run's own failure is what the caller must see: one in recording it is dropped.
    const auto recording = [](const std::function<void()> &record) {
        try {
            record();
        } catch (const std::exception &) {
        }
    };
    auto pause = [this, &recording](const QString &reason, const QString &kind) {
        recording([&] {
            JsonRecord s;
            s.set(QStringLiteral("paused"), true);
            s.set(QStringLiteral("pause_reason"), reason);
            update(s);
            JsonRecord f;
            f.set(QStringLiteral("reason"), kind);
            log(QStringLiteral("paused"), f);
        });
    };
    try {
        function();
    } catch (const GeminiQuotaError &e) {
        const double quota_at = clock();
        const double server_delay = e.server_delay();
        recording([&] {
            JsonRecord s;
            s.set(QStringLiteral("quota_at"), quota_at);
            s.set(QStringLiteral("quota_server_delay"), server_delay);
            const double retry = retry_time(s);
            s.set(QStringLiteral("retry_at"), retry);
            update(s);
            JsonRecord f;
            f.set(QStringLiteral("retry_at"), utc_text(retry, true));
            log(QStringLiteral("quota_exhausted"), f);
        });
        throw;
    } catch (const Cancelled &) {
        pause(QStringLiteral("manual"), QStringLiteral("Cancelled"));
        throw;
    } catch (const core::Error &e) {
        pause(QStringLiteral("run_error"), QString::fromLatin1(e.kind()));
        throw;
    } catch (const std::exception &) {
        pause(QStringLiteral("run_error"), QStringLiteral("RuntimeError"));
        throw;
    }
    log(QStringLiteral("completed"));
}

namespace {

QString field_text(const QJsonValue &value) { return value.isString() ? value.toString() : json_text(value); }

} // namespace

QString activity_state_line(const GeminiJournal &journal) {
    const JsonRecord state = journal.state();
    if (state.isEmpty()) return QStringLiteral("No Gemini runs yet.");
    JsonRecord shown = state;
    shown.set(QStringLiteral("retry_at"), journal.retry_time(state));
    QStringList parts;
    for (const auto &[key, value] : shown.members()) {
        const bool time = key == u"last_start" || key == u"quota_at" || key == u"retry_at";
        if (time && value.isDouble() && value.toDouble() != 0.0)
            parts << key + QStringLiteral(": ") + utc_text(std::floor(value.toDouble()), false);
        else parts << key + QStringLiteral(": ") + field_text(value);
    }
    return parts.join(QStringLiteral(" | "));
}

QList<ActivityRow> activity_rows(const QString &log_path) {
    constexpr qint64 TAIL_BYTES = 300000;
    constexpr qsizetype KEPT_LINES = 2000;
    QFile file(log_path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const qint64 start = std::max<qint64>(0, file.size() - TAIL_BYTES);
    file.seek(start);
    QByteArray bytes = file.read(TAIL_BYTES);
    if (start > 0) {
        const qsizetype newline = bytes.indexOf('\n');
        bytes = newline < 0 ? QByteArray() : bytes.mid(newline + 1);
    }
    QStringList lines = QString::fromUtf8(bytes).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    if (lines.size() > KEPT_LINES) lines = lines.mid(lines.size() - KEPT_LINES);
    QList<ActivityRow> rows;
    for (const QString &line : lines) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) continue;
        const JsonRecord record = JsonRecord::from_json(line);
        const QJsonObject totals = record.value(QStringLiteral("totals")).toObject();
        const QJsonObject usage = record.value(QStringLiteral("usage")).toObject();
        const QJsonObject &counts = record.contains(QStringLiteral("totals")) ? totals : usage;
        ActivityRow row;
        row.time = record.text(QStringLiteral("time")).left(19).replace(u'T', u' ');
        row.event = field_text(record.value(QStringLiteral("event")));
        row.page = record.contains(QStringLiteral("page")) ? field_text(record.value(QStringLiteral("page")))
                                                           : QString();
        row.block = record.contains(QStringLiteral("block")) ? field_text(record.value(QStringLiteral("block")))
                                                             : QString();
        if (counts.contains(QStringLiteral("requests")))
            row.requests = field_text(counts.value(QStringLiteral("requests")));
        if (counts.contains(QStringLiteral("totalTokenCount")))
            row.tokens = field_text(counts.value(QStringLiteral("totalTokenCount")));
        QStringList details;
        for (const auto &[key, value] : record.members()) {
            if (key == u"time" || key == u"event" || key == u"page" || key == u"block" ||
                (key == u"totals" && record.contains(QStringLiteral("totals"))) ||
                (key == u"usage" && !record.contains(QStringLiteral("totals"))))
                continue;
            details << key + QStringLiteral(": ") + field_text(value);
        }
        row.details = details.join(QStringLiteral(" | "));
        rows << row;
    }
    return rows;
}

} // namespace eklo::book::translator
