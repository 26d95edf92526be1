#pragma once
// Sending marked diagram frames to a recogniser: the options the send dialog collects, what it
// remembers in the editor settings, the provider keys and model choices (".env", the process
// environment, a protected key store of their own), and the command that cuts the frames and
// starts the chosen target. Window-free: the dialog and the main window fill a host.
#include "eklo_book/editor/recognition/recognition_items.h"
#include "eklo_book/editor/recognition/unread_diagram.h"

#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace eklo::book {

class BookEditorSettings;

// (value, radio button text), in the dialog's order.
const QList<QPair<QString, QString>> &RECOGNITION_TARGETS();
// The stored `recognition_launch_action`, or "lab" when it is missing or not a target.
QString recognition_launch_action(const QJsonValue &stored);
// batch, llm, nvidia and codex.
bool is_batch_target(const QString &action);

// Nothing for an empty label, "Use profile setting" and a label not in the table.
std::optional<QString> _recognition_content_type_from_mode(const QString &label);
// "profile" for an empty label and one not in the table.
QString _recognition_static_source_from_mode(const QString &label);
// The value trimmed; empty and the retired "gpt-5.4-mini" become the default.
QString _normalized_codex_recognition_model(const QString &value);
const QStringList &NVIDIA_RECOGNITION_MODELS();
inline constexpr const char *NVIDIA_DEFAULT_RECOGNITION_MODEL = "nvidia/nemotron-nano-12b-v2-vl";

// The frame-size filter's default minimum, in pixels of the crop on both sides: small enough for the
// corner diagrams of a printed book (a 10 x 10 corner is about 216 pixels), large enough to leave
// out stray marks.
inline constexpr int DEFAULT_MIN_FRAME_PIXELS = 120;

struct RecognitionSendOptions {
    std::optional<QString> action; // nothing: cancelled
    QString recognition_profile;
    std::optional<QString> recognition_content_mode;
    QPair<int, int> diagram_size{19, 19};
    int start_page = 1;
    int end_page = 1;
    QString page_parity = QStringLiteral("all");
    std::optional<QVariant> diagram_selection; // int n, or a list (from, to)
    QList<int> pixel_size_range{DEFAULT_MIN_FRAME_PIXELS, 9999, DEFAULT_MIN_FRAME_PIXELS, 9999};
    bool interactive_profile = false;
    bool link_answers_to_tasks = false;
    bool tasks_only = false;
    bool save_sgf_files = true;
    bool save_to_book_db = true;
    QString llm_model;
    QString nvidia_model;
    QString codex_model;
    bool codex_fallback = true;
    QString recognition_static_source = QStringLiteral("profile");
};

// A whole number kept in the settings: the value, or the default when it is empty, zero or not a
// number; at least 1.
int stored_whole_number(const QJsonValue &value, int fallback);
// (width, height) from a profile's settings: the region of side, corner and internal boards, else
// the board; missing counts as 19, a value that is not a number makes both 19; each 1..19.
QPair<int, int> profile_diagram_size(const QVariantMap &profile_settings);

// ---- Provider keys and model choices -------------------------------------------------------------

// ".env" in the book tools' per-user folder (beside the provider key store); never a file of the
// program's source or install folder.
QString recognition_env_file();
// The typed provider keys, protected per user, in a store file of their own (not the translator's).
class RecognitionKeyStore {
public:
    // Empty: "recognition_api_keys.dpapi" in the suite's per-user data folder.
    explicit RecognitionKeyStore(QString path = {});
    const QString &path() const { return path_; }
    // Empty when the store has no such key or cannot be read (logged, never the key).
    QString get(const QString &name) const;
    // Adds or replaces one key; RuntimeError when it cannot be stored.
    void put(const QString &name, const QString &key) const;

private:
    QString path_;
};

// The process environment when set and not blank; for the two "_API_KEY" names next the key store
// (a key found there is put into the environment); else the first "NAME=" line of the ".env" file,
// trimmed, without surrounding double and then single quotes. Empty when nothing is found.
QString local_env_value(const QString &name, const QString &env_file = recognition_env_file(),
                        const RecognitionKeyStore &keys = RecognitionKeyStore());
// Replaces (or appends) "NAME=value" lines and puts the values into the environment; the other lines
// stay. RuntimeError when the file cannot be written.
void save_local_env_values(const QList<QPair<QString, QString>> &values,
                           const QString &env_file = recognition_env_file());
// A typed key: into the environment and the key store, never a file in clear. RuntimeError when the
// store cannot keep it (the environment still has it).
void set_provider_key(const QString &name, const QString &key, const RecognitionKeyStore &keys = RecognitionKeyStore());

// ---- The dialog's form ---------------------------------------------------------------------------

// The dialog's fields as the user sees them (numbers as typed).
struct RecognitionSendForm {
    QString action = QStringLiteral("lab");
    QString profile;
    QString content_mode = QStringLiteral("Use profile setting");
    QString static_source = QStringLiteral("Use profile setting");
    QString width = QStringLiteral("19"), height = QStringLiteral("19");
    QString llm_model, nvidia_model, codex_model;
    bool codex_fallback = true;
    QString start_page = QStringLiteral("1"), end_page = QStringLiteral("1");
    QString page_parity = QStringLiteral("all");
    QString selection = QStringLiteral("one"); // one, range, all
    QString number = QStringLiteral("1"), from = QStringLiteral("1"), to = QStringLiteral("1");
    QString min_width = QString::number(DEFAULT_MIN_FRAME_PIXELS), max_width = QStringLiteral("9999");
    QString min_height = QString::number(DEFAULT_MIN_FRAME_PIXELS), max_height = QStringLiteral("9999");
    bool only_empty = false;
    bool interactive = false, link_answers = false, tasks_only = false;
    bool save_sgf = true, save_db = true;
    QString output_dir;
};

// What the dialog reads when it opens besides the settings.
struct RecognitionSendContext {
    QStringList profiles;     // sorted
    QString last_lab_profile; // the Lab's `current_profile`, else its `_profile_name`
    std::function<QVariantMap(const QString &)> profile_settings; // a profile's stored settings
    int page_count = 1;
    int current_page = 1;
    std::optional<qint64> book_id;
    QString output_dir; // the book's recognition output folder
    // The stored frames of a 1-based page (nothing known when unset).
    std::function<QList<FrameEntry>(int page)> page_frames;
    QString env_file = recognition_env_file();
    QString key_store; // empty: the user's
};

RecognitionSendForm initial_send_form(const BookEditorSettings &settings, const RecognitionSendContext &context);
// The size fields for a profile (its own size).
QPair<int, int> send_profile_size(const RecognitionSendContext &context, const QString &profile);

struct RecognitionSendEnabled {
    bool interactive = false, save_sgf = false, save_db = false, link_answers = false;
    bool llm_model = false, nvidia_model = false, codex_model = false, codex_fallback = false;
    bool clear_interactive = false, clear_link_answers = false;
};
RecognitionSendEnabled send_enabled_states(const QString &action, bool save_db);

struct RecognitionSendCheck {
    std::optional<QPair<QString, QString>> error; // (title, message); the dialog stays open
    RecognitionSendOptions options;
};
// The checks of Send in their order, then the options record.
RecognitionSendCheck check_send_form(const RecognitionSendForm &form, int page_count);
// The refusal of Send when the frame-size filter of a batch target keeps none of the marked frames
// on the form's pages (the text of "No Diagrams"); nothing when some are kept or the frames are
// unknown. The dialog shows it and stays open with its choices.
std::optional<QString> size_filter_refusal(const RecognitionSendForm &form, const RecognitionSendOptions &options,
                                           int page_count,
                                           const std::function<QList<FrameEntry>(int page)> &page_frames);
// How many of the marked frames on the form's pages (and parity) the frame-size filter keeps, as
// the dialog shows it under the filter, naming the smallest frame when some are left out; empty
// when the frames are unknown (no `page_frames`) or the numbers are not valid yet.
QString size_filter_note(const RecognitionSendForm &form, int page_count,
                         const std::function<QList<FrameEntry>(int page)> &page_frames);
// The two model ids into ".env" and the environment; a failure is only logged.
void save_model_choices(const RecognitionSendOptions &options, const QString &env_file = recognition_env_file());
// Every "recognition_launch_*" setting, the Codex choices and the book's output folder.
void store_send_settings(BookEditorSettings &settings, const RecognitionSendForm &form,
                         const RecognitionSendOptions &options, const std::optional<qint64> &book_id);

// ---- The command ---------------------------------------------------------------------------------

struct RecognitionBatchSummary {
    int recognized = 0;
    int errors = 0;
    QString output_dir;
    QString log_path;
    bool cancelled = false;
    int files_saved = 0;
    int updated = 0;
    int linked_tasks = 0;
    int skipped = 0;
    QList<UnreadDiagram> unread; // each failed diagram with its reason
};

QString no_diagrams_text(const RecognitionSendOptions &options, bool only_empty);
QString batch_result_text(const RecognitionBatchSummary &summary);

enum class SendMessage { Info, Warning, Error };

// What the command uses of the main window.
struct RecognitionSendHost {
    std::function<void(SendMessage, const QString &title, const QString &text)> message;
    std::function<bool()> has_document;
    std::function<RecognitionSendOptions()> ask_options;
    std::function<bool()> only_empty;
    std::function<QList<RecognitionItem>(int start, int end, const std::optional<QVariant> &selection,
                                         PageParity parity, const std::optional<QVariantList> &pixel_size_range)>
        extract;
    std::function<QVariantMap(const QString &profile, const std::optional<QString> &content_type,
                              const QPair<int, int> &size)>
        profile_settings;
    std::function<void(QList<RecognitionItem> &, const QVariantMap &)> deskew;
    std::function<QList<RecognitionItem>(const QList<RecognitionItem> &)> filter_to_tasks;
    std::function<void(QList<RecognitionItem> &, const RecognitionSendOptions &)> open_lab;
    std::function<void(QList<RecognitionItem> &, const RecognitionSendOptions &)> open_single;
    std::function<RecognitionBatchSummary(QList<RecognitionItem> &, const RecognitionSendOptions &)> classic_batch;
    // (items, options, model, provider, fallback)
    std::function<RecognitionBatchSummary(QList<RecognitionItem> &, const RecognitionSendOptions &, const QString &,
                                          const QString &, bool)>
        llm_batch;
};

void send_diagrams_to_recognition(RecognitionSendHost &host);

} // namespace eklo::book
