#pragma once
// Recognition profiles as every recognition command of the editor reads them: the profile names,
// the settings of one profile with the content and diagram-size options of the send dialog laid
// over it, and the settings the Lab used last. The files belong to the recognition package (its
// data folder: "profiles" and "config.json"); nothing here writes them but the default profile of
// a fresh data folder, and nothing is cached.
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace eklo::book {

// The content modes an option may force on a profile.
extern const QStringList RECOGNITION_CONTENT_OVERRIDES;

// `data_dir` is the recognition package's data folder; empty means the user's.

// The stems of the regular "*.json" files in "profiles", in code-point order.
QStringList _list_recognition_profiles(const QString &data_dir = {});

// The profile a fresh data folder gets, so that a new user's first Send runs: the package
// defaults as they are (automatic board type and size, stones with numbers and marks).
inline constexpr const char *DEFAULT_RECOGNITION_PROFILE = "Default";
// The profile names, after writing the default profile when there is none. A folder that cannot
// be written is logged and leaves the list empty.
QStringList _ensure_default_recognition_profile(const QString &data_dir = {});

// The package defaults overlaid by the profile, then a valid content override (`content_type`
// and `_content_type_override`), then a diagram size (`board_size` "arbitrary", board and region
// width and height, `_diagram_size_override`); `current_profile` and `_profile_name` name it.
// An empty name gives the last Lab settings with the content override only.
// ValueError "Unknown recognition profile: {name}", "Recognition profile is not a JSON object:
// {name}", "Diagram dimensions must be between 1 and 19"; a file that cannot be read or parsed
// lets its read error through.
QVariantMap _get_recognition_profile_settings(const QString &profile_name,
                                              const std::optional<QString> &content_type_override = std::nullopt,
                                              const std::optional<QSize> &diagram_size = std::nullopt,
                                              const QString &data_dir = {});

// The package defaults, the profile the Lab named last (by display name), then the Lab's own
// stored keys (without the profile keys when a profile is named). Never fails: a damaged or
// unreadable state gives what was gathered, with a warning.
QVariantMap _get_last_lab_recognition_settings(const QString &data_dir = {});

// The progress of one batch as the batch sees its window (recognition_profiles_progress.h).
// The cancel state is shared with the window and only goes from false to true.
struct BatchCancelState {
    bool cancelled = false;
};
struct BatchProgress {
    // (current, name, saved, failed, note); once the window is gone it sets the cancel flag.
    std::function<void(int current, const QString &name, int saved, int failed, const QString &note)> update;
    std::shared_ptr<BatchCancelState> cancel = std::make_shared<BatchCancelState>();
    // Destroys the window after the delay.
    std::function<void(int delay_ms)> close_later;
};

} // namespace eklo::book
