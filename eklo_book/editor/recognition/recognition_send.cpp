/*
 * Carries diagrams from the send dialog to the chosen recogniser. The form is filled from stored
 * settings, the profile and the environment, then checked as text and turned into typed options,
 * which are stored for the next time. The command runs on those options alone and reaches the
 * document, the windows and the recognisers through the host's callbacks. Model names and provider
 * keys are looked up in the process environment first, so a saved value is also put there to take
 * effect at once.
 */
#include "eklo_book/editor/recognition/recognition_send.h"

#include "eklo_book/db/database_selector.h"
#include "eklo_book/editor/core/book_viewer_tables.h"
#include "eklo_book/editor/translator/translator_secrets.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"
#include "eklo_recognition/recognition_settings.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <exception>

namespace eklo::book {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.recognition_send"));
    return logger;
}

const QString USE_PROFILE = QStringLiteral("Use profile setting");

// Accepts surrounding blanks but nothing else around the digits: " 12 " gives 12, while "12.5", an
// empty text or a number too large for an int gives nothing.
std::optional<int> whole(const QString &text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// Compares the first half of each pair, which is the stored value and not always the text on
// screen.
bool has_label(const auto &table, const QString &label) {
    return std::any_of(table.begin(), table.end(), [&](const auto &row) { return row.first == label; });
}

QString setting_text(const BookEditorSettings &s, const QString &key, const QString &fallback = {}) {
    // A stored number is turned into text. An empty stored string counts as a value and is
    // returned as it is; the fallback is for a missing key or another type.
    const QJsonValue v = s.get(key);
    if (v.isString()) return v.toString();
    if (v.isDouble()) return QString::number(v.toDouble());
    return fallback;
}

bool setting_flag(const BookEditorSettings &s, const QString &key, bool fallback) {
    const QJsonValue v = s.get(key);
    // A number counts as true unless it is 0. A string such as "true" is not read as a flag and
    // gives the fallback.
    return v.isBool() ? v.toBool() : v.isDouble() ? v.toDouble() != 0 : fallback;
}

// Decides which names are looked up in the key store; model names do not end this way and skip it.
bool is_key_name(const QString &name) { return name.endsWith(QLatin1String("_API_KEY")); }

QString env_file_value(const QString &name, const QString &env_file) {
    QFile file(env_file);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QString prefix = name + QLatin1Char('=');
    // The first matching line wins. The name must be followed directly by "=", so a line written
    // as "NAME = x" is not found.
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.startsWith(prefix)) continue;
        QString value = trimmed.mid(prefix.size()).trimmed();
        // One pair of matching quotes is removed, and the length test keeps a lone quote character
        // from being cut as if it were a pair.
        for (const QChar quote : {QLatin1Char('"'), QLatin1Char('\'')})
            if (value.size() >= 2 && value.startsWith(quote) && value.endsWith(quote))
                value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

} // namespace

// The first half of each pair is what the settings store and what the code compares literally, so
// changing one makes stored choices fall back to "lab". The second half is the label and can
// change freely.
const QList<QPair<QString, QString>> &RECOGNITION_TARGETS() {
    static const QList<QPair<QString, QString>> targets = {
        {QStringLiteral("lab"), QStringLiteral("Rudizuvodid Ada: selected diagrams for tests/profile tuning")},
        {QStringLiteral("single"), QStringLiteral("Recognize Single Diagram / Process Multiple Diagrams")},
        {QStringLiteral("batch"), QStringLiteral("Batch recognize")},
        {QStringLiteral("llm"), QStringLiteral("LLM recognize (OpenRouter)")},
        {QStringLiteral("nvidia"), QStringLiteral("LLM recognize (NVIDIA NIM free endpoint)")},
        {QStringLiteral("codex"), QStringLiteral("LLM recognize (Codex subscription)")},
    };
    return targets;
}

// A missing or non-string value reads as empty text, matches no target and so ends as "lab", like
// an id that is no longer listed.
QString recognition_launch_action(const QJsonValue &stored) {
    const QString value = stored.toString();
    return has_label(RECOGNITION_TARGETS(), value) ? value : QStringLiteral("lab");
}

// These targets process the whole selection and return a summary. The pixel size filter, the check
// for a save destination and the linking of answers apply to them and not to "lab" or "single".
bool is_batch_target(const QString &action) {
    return action == QLatin1String("batch") || action == QLatin1String("llm") || action == QLatin1String("nvidia") ||
           action == QLatin1String("codex");
}

std::optional<QString> _recognition_content_type_from_mode(const QString &label) {
    return recognition_content_mode(label.isEmpty() ? USE_PROFILE : label);
}

QString _recognition_static_source_from_mode(const QString &label) {
    return recognition_static_source(label.isEmpty() ? USE_PROFILE : label);
}

QString _normalized_codex_recognition_model(const QString &value) {
    const QString model = value.trimmed();
    // An empty value and this one stored model id are both replaced by the current default;
    // another id is kept, and check_send_form later tests it against the list.
    if (model.isEmpty() || model == QLatin1String("gpt-5.4-mini"))
        return QString::fromLatin1(CODEX_DEFAULT_RECOGNITION_MODEL);
    return model;
}

const QStringList &NVIDIA_RECOGNITION_MODELS() {
    static const QStringList models = {
        QString::fromLatin1(NVIDIA_DEFAULT_RECOGNITION_MODEL),
        QStringLiteral("nvidia/nemotron-3-nano-omni-30b-a3b-reasoning"),
        QStringLiteral("meta/llama-3.2-11b-vision-instruct"),
        QStringLiteral("meta/llama-3.2-90b-vision-instruct"),
    };
    return models;
}

int stored_whole_number(const QJsonValue &value, int fallback) {
    // The fallback is raised to at least 1 as well, so the result is positive on every path.
    const int fallback_value = std::max(1, fallback);
    double number = 0;
    if (value.isDouble()) number = value.toDouble();
    else if (value.isString()) {
        const QString text = value.toString().trimmed();
        if (text.isEmpty()) return fallback_value;
        bool ok = false;
        number = text.toDouble(&ok);
        if (!ok) return fallback_value;
    } else return fallback_value;
    const int n = static_cast<int>(number); // the integer part, toward zero
    // Zero counts as "not set" and takes the fallback, while a negative number becomes 1. With a
    // fallback of 19, "12.7" gives 12, 0.4 gives 19 and -3 gives 1.
    if (n == 0) return fallback_value;
    return std::max(1, n);
}

QPair<int, int> profile_diagram_size(const QVariantMap &settings) {
    const QString type = settings.value(QStringLiteral("board_type")).toString().trimmed().toLower();
    // These board types describe a part of a board, whose size is kept under the region keys;
    // other types use the board keys.
    const bool region = type == QLatin1String("side") || type == QLatin1String("corner") ||
                        type == QLatin1String("internal");
    const QString wkey = region ? QStringLiteral("region_width") : QStringLiteral("board_width");
    const QString hkey = region ? QStringLiteral("region_height") : QStringLiteral("board_height");
    int w = 19, h = 19;
    for (auto [key, out] : {std::pair{wkey, &w}, std::pair{hkey, &h}}) {
        const QVariant v = settings.value(key);
        // A missing side keeps 19, so a region width of 11 with no height gives 11 x 19.
        if (!v.isValid() || v.isNull()) continue;
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        // Text that is not a number discards both sides, even if the width was already read, so a
        // half-valid pair is not mixed with a default.
        if (!ok) return {19, 19};
        *out = static_cast<int>(d);
    }
    return {std::clamp(w, 1, 19), std::clamp(h, 1, 19)};
}

// ---- Provider keys and model choices -------------------------------------------------------------

QString recognition_env_file() {
    return QDir(core::user_data_dir(QString::fromLatin1(BOOKS_DATA_APP))).filePath(QStringLiteral(".env"));
}

// An explicit path points the store at another file; an empty one means the file in the user's
// data folder.
RecognitionKeyStore::RecognitionKeyStore(QString path) : path_(std::move(path)) {
    if (path_.isEmpty())
        path_ = QDir(core::user_data_dir(QString::fromLatin1(BOOKS_DATA_APP)))
                    .filePath(QStringLiteral("recognition_api_keys.dpapi"));
}

QString RecognitionKeyStore::get(const QString &name) const {
    // A store that cannot be read counts as holding no key, so the lookup can go on to the env
    // file instead of stopping the dialog.
    try {
        return translator::SecretStore(path_).load().value(name);
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("[LLM_RECOGNITION] Saved API keys are not readable: ") +
                      QString::fromUtf8(e.what()));
        return {};
    }
}

void RecognitionKeyStore::put(const QString &name, const QString &key) const {
    // Loads the existing keys first, so the others survive the rewrite. Unlike get, a failure here
    // reaches the caller, who must know that the key was not kept.
    const translator::SecretStore store(path_);
    QMap<QString, QString> keys = store.load(); // a store that cannot be unlocked is not overwritten
    keys.insert(name, key);
    store.save(keys);
}

QString local_env_value(const QString &name, const QString &env_file, const RecognitionKeyStore &keys) {
    // The process environment comes first, then the key store for key names, then the env file. An
    // environment variable set to blanks counts as missing.
    const QString env = qEnvironmentVariable(name.toUtf8().constData()).trimmed();
    if (!env.isEmpty()) return env;
    if (is_key_name(name)) {
        const QString stored = keys.get(name).trimmed();
        if (!stored.isEmpty()) {
            // Puts the key into the environment, so the next lookup in this process ends at the
            // first step without opening the store again.
            qputenv(name.toUtf8().constData(), stored.toUtf8());
            return stored;
        }
    }
    return env_file_value(name, env_file);
}

void save_local_env_values(const QList<QPair<QString, QString>> &values, const QString &env_file) {
    // A value with a line break would add lines of its own to the file.
    for (const auto &[name, value] : values)
        if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
            throw core::RuntimeError(QStringLiteral("%1 holds a line break").arg(name));
    QStringList lines;
    QFile file(env_file);
    // The file may hold keys of its own: its owner-only permissions outlive the rewrite.
    const std::optional<QFileDevice::Permissions> permissions = file.exists() ? std::optional(file.permissions())
                                                                              : std::nullopt;
    // A missing file is not an error: the list of lines stays empty and the file is created below.
    // A file that exists but cannot be read stops the save, since writing would drop its other
    // lines.
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw core::RuntimeError(QStringLiteral("%1: %2").arg(env_file, file.errorString()));
        // Rewriting text that is not UTF-8 would replace its other lines' bytes.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8.decode(file.readAll());
        if (utf8.hasError())
            throw core::RuntimeError(QStringLiteral("%1 is not UTF-8 text; it was left as it is").arg(env_file));
        lines = text.split(QLatin1Char('\n'));
        file.close();
        // Carriage returns are cut because the lines are joined with a plain line feed later; a
        // file with Windows line ends is thus rewritten with one kind only.
        for (QString &line : lines)
            if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    }
    for (const auto &[name, value] : values) {
        const QString prefix = name + QLatin1Char('=');
        bool replaced = false;
        // There is no early exit: if a name appears twice, both lines get the new value, so it
        // does not matter which one a reader picks. Lines with other names keep their text.
        for (QString &line : lines)
            if (line.trimmed().startsWith(prefix)) {
                line = prefix + value;
                replaced = true;
            }
        // Blank lines at the end are removed first, so a new entry follows directly after the last
        // line with text.
        if (!replaced) {
            while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
            lines.append(prefix + value);
        }
        // Set before the file is written, so the running process uses the new value even if the
        // write below throws.
        qputenv(name.toUtf8().constData(), value.toUtf8());
    }
    static const QRegularExpression trailing(QStringLiteral("\\s+$"));
    // Blank space at the end is cut and a single line feed is added, so repeated saves do not make
    // the file grow.
    QString text = lines.join(QLatin1Char('\n'));
    text.remove(trailing);
    core::write_file_atomic(env_file, (text + QLatin1Char('\n')).toUtf8());
    if (permissions && !QFile::setPermissions(env_file, *permissions))
        throw core::RuntimeError(QStringLiteral("%1: its permissions could not be kept").arg(env_file));
}

void set_provider_key(const QString &name, const QString &key, const RecognitionKeyStore &keys) {
    // The environment has to change too, because local_env_value looks there first and would go on
    // returning the old key. It is set before the store, so the new key works in this session even
    // when the store throws.
    qputenv(name.toUtf8().constData(), key.toUtf8());
    keys.put(name, key);
}

// ---- The dialog's form ---------------------------------------------------------------------------

QPair<int, int> send_profile_size(const RecognitionSendContext &context, const QString &profile) {
    // Without a profile, or without a way to read one, a full 19 x 19 board is assumed. A profile
    // that cannot be read gives the same size plus a warning, so the dialog still opens.
    if (profile.isEmpty() || !context.profile_settings) return {19, 19};
    try {
        return profile_diagram_size(context.profile_settings(profile));
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("[SEND_TO_RECOGNITION] Profile %1 not readable: %2")
                          .arg(profile, QString::fromUtf8(e.what())));
        return {19, 19};
    }
}

RecognitionSendForm initial_send_form(const BookEditorSettings &s, const RecognitionSendContext &c) {
    // The order of the steps matters: the profile is chosen before the content mode and size that
    // depend on it, and the action and save boxes are set before the ticks they may clear.
    RecognitionSendForm f;
    f.action = recognition_launch_action(s.get(QStringLiteral("recognition_launch_action")));
    const QString saved_profile = setting_text(s, QStringLiteral("recognition_launch_profile"));
    // The saved profile comes first, then the Lab's last one, then the first in the list, and the
    // first two must still exist. With no profiles the field is empty, which check_send_form
    // refuses.
    if (c.profiles.contains(saved_profile)) f.profile = saved_profile;
    else if (!c.last_lab_profile.isEmpty() && c.profiles.contains(c.last_lab_profile)) f.profile = c.last_lab_profile;
    else f.profile = c.profiles.value(0);

    const QString mode = setting_text(s, QStringLiteral("recognition_launch_content_mode"), USE_PROFILE);
    // A content mode is restored only with the profile it was saved for. If "full" was saved under
    // profile A and the dialog now opens on B, B's own setting is used.
    if (has_label(RECOGNITION_CONTENT_MODE_OPTIONS(), mode) &&
        setting_text(s, QStringLiteral("recognition_launch_content_mode_profile")) == f.profile)
        f.content_mode = mode;
    const QString source = setting_text(s, QStringLiteral("recognition_launch_static_source"), USE_PROFILE);
    // The static source is not tied to a profile, so being a known label is enough.
    if (has_label(RECOGNITION_STATIC_SOURCE_OPTIONS(), source)) f.static_source = source;

    // Starts from the profile's own size, and a saved size replaces it only if it was saved for
    // this profile. Each side falls back by itself: a 13 x 13 profile with a stored width of 9 and
    // no usable height gives 9 x 13.
    QPair<int, int> size = send_profile_size(c, f.profile);
    if (setting_text(s, QStringLiteral("recognition_launch_size_profile")) == f.profile) {
        size.first = stored_whole_number(s.get(QStringLiteral("recognition_launch_diagram_width")), size.first);
        size.second = stored_whole_number(s.get(QStringLiteral("recognition_launch_diagram_height")), size.second);
    }
    // Only the upper limit is needed here, since both sources already give at least 1.
    f.width = QString::number(std::min(size.first, 19));
    f.height = QString::number(std::min(size.second, 19));

    const RecognitionKeyStore keys(c.key_store);
    const QString openrouter = local_env_value(QStringLiteral("OPENROUTER_MODEL"), c.env_file, keys);
    // Any OpenRouter id is taken over, even one outside the suggestions, whereas an NVIDIA id has
    // to be in its list or the default is used.
    f.llm_model = openrouter.isEmpty() ? OPENROUTER_RECOGNITION_MODELS().first() : openrouter;
    const QString nvidia = local_env_value(QStringLiteral("NVIDIA_MODEL"), c.env_file, keys);
    f.nvidia_model = NVIDIA_RECOGNITION_MODELS().contains(nvidia)
                         ? nvidia
                         : QString::fromLatin1(NVIDIA_DEFAULT_RECOGNITION_MODEL);
    f.codex_model = _normalized_codex_recognition_model(setting_text(s, QStringLiteral("codex_recognition_model")));
    f.codex_fallback = setting_flag(s, QStringLiteral("codex_recognition_fallback"), true);

    // Both limits are at least 1, so the clamp stays valid for a page count of 0. The dialog opens
    // on the current page alone, not on a range from an earlier send.
    const int page = std::clamp(c.current_page, 1, std::max(1, c.page_count));
    f.start_page = f.end_page = QString::number(page);
    const QString parity = setting_text(s, QStringLiteral("recognition_launch_page_parity"), QStringLiteral("all"));
    // An unknown stored word becomes "all", and an unknown selection below becomes "one", so the
    // form holds only words that the later comparisons know.
    f.page_parity = QStringList{"all", "odd", "even"}.contains(parity) ? parity : QStringLiteral("all");
    const QString selection = setting_text(s, QStringLiteral("recognition_launch_diagram_selection"),
                                           QStringLiteral("one"));
    f.selection = QStringList{"one", "range", "all"}.contains(selection) ? selection : QStringLiteral("one");
    f.number = QString::number(stored_whole_number(s.get(QStringLiteral("recognition_launch_diagram_number")), 1));
    f.from = QString::number(stored_whole_number(s.get(QStringLiteral("recognition_launch_diagram_from")), 1));
    f.to = QString::number(stored_whole_number(s.get(QStringLiteral("recognition_launch_diagram_to")), 1));
    f.min_width = QString::number(
        stored_whole_number(s.get(QStringLiteral("recognition_launch_min_pixel_width")), DEFAULT_MIN_FRAME_PIXELS));
    f.max_width = QString::number(
        stored_whole_number(s.get(QStringLiteral("recognition_launch_max_pixel_width")), 9999));
    f.min_height = QString::number(
        stored_whole_number(s.get(QStringLiteral("recognition_launch_min_pixel_height")), DEFAULT_MIN_FRAME_PIXELS));
    f.max_height = QString::number(
        stored_whole_number(s.get(QStringLiteral("recognition_launch_max_pixel_height")), 9999));
    f.only_empty = setting_flag(s, QStringLiteral("recognition_launch_only_empty"), false);
    f.interactive = setting_flag(s, QStringLiteral("recognition_launch_interactive"), false);
    f.link_answers = setting_flag(s, QStringLiteral("recognition_launch_link_answers"), false);
    f.tasks_only = setting_flag(s, QStringLiteral("recognition_launch_tasks_only"), false);
    f.save_sgf = setting_flag(s, QStringLiteral("recognition_launch_save_sgf"), true);
    f.save_db = setting_flag(s, QStringLiteral("recognition_launch_save_db"), true);
    f.output_dir = c.output_dir;
    // Stored ticks may belong to another target, so those the restored target does not allow are
    // cleared before the form is shown.
    const RecognitionSendEnabled enabled = send_enabled_states(f.action, f.save_db);
    if (enabled.clear_interactive) f.interactive = false;
    if (enabled.clear_link_answers) f.link_answers = false;
    return f;
}

// Tells which controls are usable for a target and which ticks have to be removed with it. For
// example, "batch" with saving to the database off enables the interactive box, disables the
// linking of answers and asks for its tick to be cleared.
RecognitionSendEnabled send_enabled_states(const QString &action, bool save_db) {
    RecognitionSendEnabled e;
    if (is_batch_target(action)) {
        // Only the classic batch can be interactive. For the model targets the box is disabled but
        // its tick is not cleared, so check_send_form tests the target again.
        e.interactive = action == QLatin1String("batch");
        e.save_sgf = e.save_db = true;
        e.link_answers = save_db;
        e.clear_link_answers = !save_db;
        e.llm_model = action == QLatin1String("llm");
        e.nvidia_model = action == QLatin1String("nvidia");
        e.codex_model = e.codex_fallback = action == QLatin1String("codex");
    } else {
        e.clear_interactive = true;
        // The Lab keeps both save boxes usable; "single" has neither.
        e.save_sgf = e.save_db = action == QLatin1String("lab");
    }
    return e;
}

namespace {

// The result of one pass over the pages, shared by the note under the form and the refusal, so
// that both report the same numbers.
struct SizeFilterCount {
    qsizetype frames = 0, kept = 0;
    std::optional<QSizeF> smallest; // pixels at the render scale, as the filter measures
};

// Nothing when the frames are unknown or the form's numbers are not valid yet.
std::optional<SizeFilterCount> count_size_filter(const RecognitionSendForm &f, int page_count,
                                                 const std::function<QList<FrameEntry>(int page)> &page_frames) {
    if (!page_frames) return std::nullopt;
    const auto start = whole(f.start_page), end = whole(f.end_page);
    const auto min_w = whole(f.min_width), max_w = whole(f.max_width);
    const auto min_h = whole(f.min_height), max_h = whole(f.max_height);
    if (!start || !end || !min_w || !max_w || !min_h || !max_h) return std::nullopt;
    const int pages = std::max(1, page_count);
    // Pages are clamped as in check_send_form, so the count covers the same pages that a send
    // would.
    const int first = std::clamp(*start, 1, pages), last = std::clamp(*end, 1, pages);
    if (first > last) return std::nullopt;
    // The order is minimum and maximum width, then minimum and maximum height, the same as in the
    // options' pixel_size_range.
    const std::optional<QVariantList> range = QVariantList{*min_w, *max_w, *min_h, *max_h};
    SizeFilterCount count;
    for (int page = first; page <= last; ++page) {
        // "odd" skips pages divisible by 2 and "even" skips the rest; another value counts every
        // page.
        if ((f.page_parity == u"odd" && page % 2 == 0) || (f.page_parity == u"even" && page % 2 == 1)) continue;
        QList<FrameEntry> entries = page_frames(page);
        // Entries without a box have no size to measure. They are removed before the count, and
        // the size computation below relies on each remaining entry having one.
        entries.removeIf([](const FrameEntry &e) { return !e.box; });
        count.frames += entries.size();
        count.kept += _filter_diagram_entries_by_pixel_size(entries, range).size();
        for (const FrameEntry &e : entries) {
            // Boxes are in points, so they are scaled first: at 2 pixels per point a frame of 60 x
            // 40 becomes 120 x 80.
            const QSizeF size = e.box->size() * RECOGNITION_RENDER_SCALE;
            // The smallest is judged by area, not by each side: 100 x 20 with 2000 pixels comes
            // before 50 x 50 with 2500.
            if (!count.smallest || size.width() * size.height() < count.smallest->width() * count.smallest->height())
                count.smallest = size;
        }
    }
    return count;
}

} // namespace

std::optional<QString> size_filter_refusal(const RecognitionSendForm &form, const RecognitionSendOptions &options,
                                           int page_count,
                                           const std::function<QList<FrameEntry>(int page)> &page_frames) {
    // Other targets are sent without a size filter, so there is nothing to refuse for them.
    if (!options.action || !is_batch_target(*options.action)) return std::nullopt;
    const std::optional<SizeFilterCount> count = count_size_filter(form, page_count, page_frames);
    // Refuses only when frames exist and the filter drops every one. When the count is unknown or
    // the pages have no frames, the send goes on and its own check for an empty list answers. The
    // other filters, such as tasks only or the diagram numbers, are not part of this count.
    if (!count || count->frames == 0 || count->kept > 0) return std::nullopt;
    QString text = no_diagrams_text(options, form.only_empty);
    if (count->smallest)
        text += QStringLiteral("\n\nThe smallest marked frame is %1 x %2 pixels.")
                    .arg(std::lround(count->smallest->width()))
                    .arg(std::lround(count->smallest->height()));
    return text;
}

QString size_filter_note(const RecognitionSendForm &f, int page_count,
                         const std::function<QList<FrameEntry>(int page)> &page_frames) {
    const std::optional<SizeFilterCount> count = count_size_filter(f, page_count, page_frames);
    // Stays empty while the fields cannot be counted, for example when one is half typed.
    if (!count) return {};
    const qsizetype frames = count->frames, kept = count->kept;
    const std::optional<QSizeF> &smallest = count->smallest;
    if (frames == 0) return QStringLiteral("No marked frames on these pages.");
    QString text =
        QStringLiteral("The size filter keeps %1 of the %2 marked frames on these pages.").arg(kept).arg(frames);
    // The smallest size is added only when something was dropped, to show how far the minimum
    // would have to go down.
    if (kept < frames && smallest)
        text += QStringLiteral(" The smallest is %1 x %2 pixels.")
                    .arg(std::lround(smallest->width()))
                    .arg(std::lround(smallest->height()));
    return text;
}

RecognitionSendCheck check_send_form(const RecognitionSendForm &f, int page_count) {
    // Checks run from top to bottom and the first failure is returned with its title and message.
    // The options are filled only after the last check, so they must not be used while an error is
    // set.
    RecognitionSendCheck r;
    const auto fail = [&](const char *title, const char *message) {
        r.error = qMakePair(QString::fromUtf8(title), QString::fromUtf8(message));
        return r;
    };
    const auto start = whole(f.start_page), end = whole(f.end_page);
    if (!start || !end) return fail("Invalid Range", "Please enter valid page numbers.");
    const int pages = std::max(1, page_count);
    // Page numbers outside the book are clamped, not refused: in a book of 200 pages, 150 to 900
    // becomes 150 to 200. The order is compared after clamping, so 300 to 250 passes as page 200
    // alone.
    const int first = std::clamp(*start, 1, pages), last = std::clamp(*end, 1, pages);
    if (first > last) return fail("Invalid Range", "The first page must not be greater than the last page.");

    const auto w = whole(f.width), h = whole(f.height);
    if (!w || !h) return fail("Invalid Diagram Size", "Please enter a valid diagram width and height.");
    if (*w < 1 || *w > 19 || *h < 1 || *h > 19)
        return fail("Invalid Diagram Size", "Diagram width and height must be between 1 and 19.");

    const auto min_w = whole(f.min_width), max_w = whole(f.max_width);
    const auto min_h = whole(f.min_height), max_h = whole(f.max_height);
    if (!min_w || !max_w || !min_h || !max_h)
        return fail("Invalid Pixel Size", "Please enter valid pixel width and height ranges.");
    // With a minimum of at least 1 and a maximum not below it, the maximums need no test of their
    // own.
    if (*min_w < 1 || *min_h < 1 || *max_w < *min_w || *max_h < *min_h)
        return fail("Invalid Pixel Size", "Minimum pixel sizes must be positive and not greater than their maximums.");

    std::optional<QVariant> selection;
    if (f.selection == QLatin1String("range")) {
        const auto a = whole(f.from), b = whole(f.to);
        if (!a || !b) return fail("Invalid Range", "Please enter valid diagram numbers.");
        // Reversed numbers are swapped and values below 1 are raised: 8 and 3 give 3 to 8, 0 and 5
        // give 1 to 5. The pair is stored as a list, which is how no_diagrams_text tells it from a
        // single number.
        const int lo = std::max(1, std::min(*a, *b)), hi = std::max(1, std::max(*a, *b));
        selection = QVariantList{lo, hi};
    } else if (f.selection != QLatin1String("all")) {
        // Reached for "one" and for any unknown word; "all" leaves the selection unset, meaning no
        // limit.
        const auto n = whole(f.number);
        if (!n) return fail("Invalid Range", "Please enter valid diagram numbers.");
        selection = std::max(1, *n);
    }

    const QString action = recognition_launch_action(f.action);
    // The Lab and the single window open without a destination, but a batch with neither box
    // ticked would throw its results away.
    if (is_batch_target(action) && !f.save_sgf && !f.save_db)
        return fail("Save destination", "Select at least one destination: SGF files or the current book database.");
    // The three models are trimmed together, yet only the chosen target's model is tested below,
    // so an empty field of another provider does not block the send.
    const QString llm = f.llm_model.trimmed(), nvidia = f.nvidia_model.trimmed(), codex = f.codex_model.trimmed();
    if (action == QLatin1String("llm") && llm.isEmpty())
        return fail("LLM model", "Select or enter an OpenRouter vision model ID.");
    if (action == QLatin1String("nvidia") && nvidia.isEmpty())
        return fail("NVIDIA model", "Select an NVIDIA vision model ID.");
    if (action == QLatin1String("codex") && !CODEX_RECOGNITION_MODELS().contains(codex))
        return fail("Codex model", "Select GPT-5.6 Luna or GPT-5.4.");
    if (f.profile.trimmed().isEmpty()) return fail("Recognition profile", "Select a recognition profile.");

    RecognitionSendOptions &o = r.options;
    o.action = action;
    o.recognition_profile = f.profile.trimmed();
    // An empty label is read as the profile's own setting, for the content mode here and for the
    // static source further down.
    o.recognition_content_mode = _recognition_content_type_from_mode(f.content_mode);
    o.diagram_size = {*w, *h};
    o.start_page = first;
    o.end_page = last;
    o.page_parity = QStringList{"all", "odd", "even"}.contains(f.page_parity) ? f.page_parity : QStringLiteral("all");
    o.diagram_selection = selection;
    o.pixel_size_range = {*min_w, *max_w, *min_h, *max_h};
    // Only an enabled box counts: a tick left behind on another target does not make it a batch.
    o.interactive_profile = f.interactive && action == QLatin1String("batch");
    // Linking also needs the save to the book database, the same rule by which send_enabled_states
    // offers the box.
    o.link_answers_to_tasks = f.link_answers && f.save_db && is_batch_target(action);
    o.tasks_only = f.tasks_only;
    o.save_sgf_files = f.save_sgf;
    o.save_to_book_db = f.save_db;
    o.llm_model = llm;
    o.nvidia_model = nvidia;
    o.codex_model = codex;
    o.codex_fallback = f.codex_fallback;
    o.recognition_static_source = _recognition_static_source_from_mode(f.static_source);
    return r;
}

void save_model_choices(const RecognitionSendOptions &o, const QString &env_file) {
    // Failing to remember the models is only logged, because the send itself takes them from the
    // options and not from the file.
    try {
        save_local_env_values(
            {{QStringLiteral("OPENROUTER_MODEL"), o.llm_model}, {QStringLiteral("NVIDIA_MODEL"), o.nvidia_model}},
            env_file);
    } catch (const std::exception &e) {
        log().warning(
            QStringLiteral("[LLM_RECOGNITION] Could not save selected model: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Checked values come from the options, while ticks and diagram numbers are stored as the form
// shows them. The profile's name goes under three keys: as the choice itself and as the owner of
// the content mode and of the size, which initial_send_form compares before restoring either.
void store_send_settings(BookEditorSettings &s, const RecognitionSendForm &f, const RecognitionSendOptions &o,
                         const std::optional<qint64> &book_id) {
    const auto set = [&](const char *key, const QJsonValue &value) { s.set(QString::fromLatin1(key), value); };
    set("recognition_launch_action", o.action.value_or(QStringLiteral("lab")));
    set("recognition_launch_profile", o.recognition_profile);
    set("recognition_launch_content_mode", f.content_mode.isEmpty() ? USE_PROFILE : f.content_mode);
    set("recognition_launch_content_mode_profile", o.recognition_profile);
    set("recognition_launch_static_source", f.static_source.isEmpty() ? USE_PROFILE : f.static_source);
    set("recognition_launch_size_profile", o.recognition_profile);
    set("recognition_launch_diagram_width", o.diagram_size.first);
    set("recognition_launch_diagram_height", o.diagram_size.second);
    set("recognition_launch_interactive", f.interactive);
    set("recognition_launch_link_answers", f.link_answers);
    set("recognition_launch_tasks_only", f.tasks_only);
    set("recognition_launch_save_sgf", f.save_sgf);
    set("recognition_launch_save_db", f.save_db);
    // The folder is kept per book: book 7 uses "recognition_output_dir_7". Without a book id it is
    // not stored.
    if (book_id) s.set(QStringLiteral("recognition_output_dir_%1").arg(*book_id), f.output_dir.trimmed());
    set("recognition_launch_page_parity", o.page_parity);
    set("recognition_launch_diagram_selection", f.selection);
    set("recognition_launch_diagram_number", f.number);
    set("recognition_launch_diagram_from", f.from);
    set("recognition_launch_diagram_to", f.to);
    set("recognition_launch_only_empty", f.only_empty);
    set("recognition_launch_min_pixel_width", o.pixel_size_range.value(0));
    set("recognition_launch_max_pixel_width", o.pixel_size_range.value(1));
    set("recognition_launch_min_pixel_height", o.pixel_size_range.value(2));
    set("recognition_launch_max_pixel_height", o.pixel_size_range.value(3));
    set("codex_recognition_model", o.codex_model);
    set("codex_recognition_fallback", o.codex_fallback);
}

// ---- The command ---------------------------------------------------------------------------------

QString no_diagrams_text(const RecognitionSendOptions &o, bool only_empty) {
    QStringList filters{QStringLiteral("pages %1-%2").arg(o.start_page).arg(o.end_page)};
    // The size filter is listed for batch targets alone, because send_diagrams_to_recognition
    // passes no pixel range for the others.
    if (o.action && is_batch_target(*o.action)) {
        const QList<int> &r = o.pixel_size_range;
        filters << QStringLiteral("frame size %1-%2 x %3-%4 pixels")
                       .arg(r.value(0))
                       .arg(r.value(1))
                       .arg(r.value(2))
                       .arg(r.value(3));
    }
    if (only_empty) filters << QStringLiteral("only diagrams without a position");
    if (o.tasks_only) filters << QStringLiteral("task frames only");
    if (o.diagram_selection) {
        // A single number converts to an empty list, so a size of 2 marks a range. A range reads
        // "(3, 8)" and a single diagram "5".
        const QVariantList pair = o.diagram_selection->toList();
        filters << (pair.size() == 2
                        ? QStringLiteral("diagram selection (%1, %2)").arg(pair[0].toInt()).arg(pair[1].toInt())
                        : QStringLiteral("diagram selection %1").arg(o.diagram_selection->toInt()));
    }
    QString text = QStringLiteral("No diagrams to send with these filters:");
    for (const QString &f : filters) text += QStringLiteral("\n  ") + f;
    return text + QStringLiteral("\n\nRelax a filter (for example the minimum frame size), or mark the diagrams first "
                                 "(Scan Book / Find Diagrams, or Show Markup).");
}

namespace {

// Keeps the message box at a readable height; with 20 unread diagrams, 12 are listed and a line
// tells of 8 more.
constexpr int UNREAD_LISTED = 12;

// Each diagram not read, with the reason the recogniser gave, and how to look at one.
QString unread_text(const QList<UnreadDiagram> &unread) {
    if (unread.isEmpty()) return {};
    // The two empty entries become two line breaks when joined, which sets this part off from the
    // log path that ends the text before it.
    QStringList lines{QString(), QString(), QStringLiteral("Not read:")};
    for (qsizetype i = 0; i < unread.size() && i < UNREAD_LISTED; ++i) {
        const UnreadDiagram &d = unread[i];
        lines << QStringLiteral("  %1 (page %2, diagram %3): %4").arg(d.name).arg(d.page).arg(d.position).arg(d.reason);
    }
    if (unread.size() > UNREAD_LISTED)
        lines << QStringLiteral("  ... and %1 more (see the log)").arg(unread.size() - UNREAD_LISTED);
    lines << QString()
          << QStringLiteral("To look at one: Diagrams > Send Diagrams to Recognition... with its page as From and To "
                            "page, and the target \"Rudizuvodid Ada\", shows the diagram as the recogniser reads it.");
    return lines.join(u'\n');
}

} // namespace

QString batch_result_text(const RecognitionBatchSummary &r) {
    return QStringList{
               QStringLiteral("Recognized: %1").arg(r.recognized),
               QStringLiteral("SGF files written: %1").arg(r.files_saved),
               QStringLiteral("Errors: %1").arg(r.errors),
               QString(),
               QStringLiteral("Updated in current book: %1").arg(r.updated),
               QStringLiteral("Tasks linked from answers: %1").arg(r.linked_tasks),
               QStringLiteral("Not linked to markup: %1").arg(r.skipped),
               QString(),
               QStringLiteral("Output folder:"),
               r.output_dir,
               QString(),
               QStringLiteral("Log:"),
               r.log_path,
           }
               .join(QLatin1Char('\n')) +
           unread_text(r.unread);
}

void send_diagrams_to_recognition(RecognitionSendHost &host) {
    const auto box = [&](SendMessage kind, const QString &title, const QString &text) {
        // The message callback is optional; without it the command runs on silently.
        if (host.message) host.message(kind, title, text);
    };
    if (!host.has_document || !host.has_document()) {
        box(SendMessage::Error, QStringLiteral("Error"), QStringLiteral("Документ не открыт"));
        return;
    }
    const RecognitionSendOptions o = host.ask_options();
    // No action means that the dialog gave nothing to send, so the command ends without a message.
    if (!o.action) return;
    const QString action = *o.action;
    // From here on, whatever a host step throws is logged and shown in one place. Work done before
    // the exception, such as results already saved by a batch, is not undone here.
    try {
        const PageParity parity = o.page_parity == QLatin1String("odd")    ? PageParity::Odd
                                  : o.page_parity == QLatin1String("even") ? PageParity::Even
                                                                           : PageParity::All;
        std::optional<QVariantList> pixel_range;
        // Stays unset for the Lab and the single window, so frames of every size reach them.
        if (is_batch_target(action)) pixel_range = QVariantList(o.pixel_size_range.begin(), o.pixel_size_range.end());
        QList<RecognitionItem> items = host.extract(o.start_page, o.end_page, o.diagram_selection, parity, pixel_range);
        // The settings are built with the content mode and diagram size from the dialog on top of
        // the profile. An unknown profile throws here, before a window opens or a batch starts.
        const QVariantMap settings = host.profile_settings(o.recognition_profile, o.recognition_content_mode,
                                                           o.diagram_size);
        host.deskew(items, settings);
        if (o.tasks_only) items = host.filter_to_tasks(items);
        // Tested after the task filter, so one message serves both an empty extraction and a
        // filter that left nothing.
        if (items.isEmpty()) {
            box(SendMessage::Warning, QStringLiteral("No Diagrams"),
                no_diagrams_text(o, host.only_empty && host.only_empty()));
            return;
        }
        log().info(QStringLiteral("[SEND_TO_RECOGNITION] %1 diagram(s) to %2, profile %3")
                       .arg(items.size())
                       .arg(action, o.recognition_profile));
        // The Lab shows the diagrams itself, so success is not announced; the single window gets a
        // short message with the count.
        if (action == QLatin1String("lab")) {
            host.open_lab(items, o);
            return;
        }
        if (action == QLatin1String("single")) {
            host.open_single(items, o);
            box(SendMessage::Info, QStringLiteral("Success"),
                QStringLiteral("Отправлено диаграмм: %1").arg(items.size()));
            return;
        }
        QString title;
        RecognitionBatchSummary summary;
        if (action == QLatin1String("batch")) {
            // A cancelled batch also returns a summary, so the diagrams finished before the stop
            // are still reported, under a title that says so.
            summary = host.classic_batch(items, o);
            title = summary.cancelled ? QStringLiteral("Batch Recognition Cancelled")
                                      : QStringLiteral("Batch Recognition");
        } else {
            // The remaining targets are the three model providers; what is neither "codex" nor
            // "nvidia" is treated as OpenRouter. A new batch target needs its own branch here, or
            // it would run with the OpenRouter model.
            const bool codex = action == QLatin1String("codex"), nvidia = action == QLatin1String("nvidia");
            const QString model = codex ? o.codex_model : nvidia ? o.nvidia_model : o.llm_model;
            const QString provider = codex    ? QStringLiteral("codex")
                                     : nvidia ? QStringLiteral("nvidia")
                                              : QStringLiteral("openrouter");
            // The fallback is passed on for Codex only; its tick has no effect on the other two
            // providers.
            summary = host.llm_batch(items, o, model, provider, codex && o.codex_fallback);
            title = codex    ? QStringLiteral("Codex Recognition")
                    : nvidia ? QStringLiteral("NVIDIA Recognition")
                             : QStringLiteral("LLM Recognition");
            if (summary.cancelled) title += QStringLiteral(" Cancelled");
        }
        box(SendMessage::Info, title, batch_result_text(summary));
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        log().error(QStringLiteral("[SEND_TO_RECOGNITION] Error: ") + message);
        box(SendMessage::Error, QStringLiteral("Error"), QStringLiteral("Ошибка отправки диаграммы:\n") + message);
    }
}

} // namespace eklo::book
