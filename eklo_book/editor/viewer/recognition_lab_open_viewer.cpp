// BookViewer's openers of the Rudizuvodid Ada and the single recognition window.
#include "eklo_book/db/database_selector.h"
#include "eklo_book/editor/recognition/recognition_profiles.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_recognition/windows/recognition_app.h"
#include "eklo_recognition/windows/recognition_lab.h"

namespace eklo::book {

RecognitionLabHost BookViewer::recognition_lab_host() {
    RecognitionLabHost host;
    host.main_window = this;
    // A configuration that cannot be read must not stop the Lab from opening; in that case
    // db_config stays as the host was constructed.
    try {
        host.db_config = get_active_config().to_dict();
        // Removed before the map leaves this method, so the Lab's copy of the settings does not
        // carry the password.
        host.db_config.remove(QStringLiteral("pg_password"));
    } catch (const std::exception &) {
        // The Lab only names the database; the book side opens its own connection when it saves.
    }
    host.profile_settings = [](const QString &profile, const std::optional<QString> &content,
                               const std::optional<QSize> &size) {
        return eklo::book::_get_recognition_profile_settings(profile, content, size);
    };
    host.deskew = [](QList<RecognitionItem> &items, const QVariantMap &settings) {
        _deskew_recognition_diagrams(items, settings);
    };
    // Reads the setting on every call, so changes made while the Lab is open are seen. The
    // fallback is converted to JSON for the lookup and the result back to a QVariant.
    host.editor_setting = [this](const QString &key, const QVariant &fallback) {
        return settings_manager->get(key, QJsonValue::fromVariant(fallback)).toVariant();
    };
    LabBookServices services;
    services.sgf_path = [this](const RecognitionItem &item) { return _recognition_sgf_path(item); };
    services.book_target.book_id = book_id;
    services.refresh_page = [this] {
        if (doc) _render_page();
    };
    // The services move into a shared object that the host holds. Their callbacks capture this
    // viewer, so they must not run after it is destroyed.
    host.book_side = std::make_shared<BookLabSide>(std::move(services));
    return host;
}

void BookViewer::_open_diagrams_in_recognition_lab(const QList<RecognitionItem> &items,
                                                   const QString &recognition_profile,
                                                   const QString &recognition_content_mode,
                                                   const std::optional<QSize> &diagram_size,
                                                   const QString &static_position_mode) {
    RecognitionLaunch launch;
    launch.recognition_profile = recognition_profile;
    // A blank mode leaves the launch's own default in place. The test trims but the assignment
    // does not, so " x " would be passed on with its spaces.
    if (!recognition_content_mode.trimmed().isEmpty()) launch.recognition_content_mode = recognition_content_mode;
    launch.diagram_size = diagram_size;
    launch.static_position_mode = static_position_mode;
    open_diagrams_in_recognition_lab(_recognition_lab_window, recognition_lab_host(), items, launch);
}

// Fills the shared table of openers through which the sending code reaches these windows. The
// lambdas capture nothing and get the viewer as an argument, so one installation serves any
// viewer, and installing again just overwrites the same two entries.
void BookViewer::install_recognition_windows() {
    RecognitionOpeners &openers = recognition_openers();
    openers.open_lab = [](BookViewer &viewer, QList<RecognitionItem> &items, const RecognitionSendOptions &o) {
        // A missing content mode becomes an empty string, which the called method treats as blank
        // and so leaves at the launch default. The size is always set on this path, although the
        // method accepts none.
        viewer._open_diagrams_in_recognition_lab(
            items, o.recognition_profile, o.recognition_content_mode.value_or(QString()),
            QSize(o.diagram_size.first, o.diagram_size.second), o.recognition_static_source);
    };
    openers.open_single = [](BookViewer &viewer, QList<RecognitionItem> &items, const RecognitionSendOptions &o) {
        // Same conversion as for the Lab, but the static position source is not passed on, as the
        // single window's method has no parameter for it.
        viewer._open_diagrams_in_single_recognition(items, o.recognition_profile,
                                                    o.recognition_content_mode.value_or(QString()),
                                                    QSize(o.diagram_size.first, o.diagram_size.second));
    };
}

void BookViewer::_open_diagram_in_recognition_lab(const RecognitionItem &item) {
    // Wraps the item in a one-element list; profile, mode, size and static source come from the
    // method's default arguments.
    _open_diagrams_in_recognition_lab({item});
}

recognition::RecognitionApp *BookViewer::_open_diagrams_in_single_recognition(
    const QList<RecognitionItem> &items, const QString &recognition_profile, const QString &recognition_content_mode,
    const std::optional<QSize> &diagram_size) {
    RecognitionLaunch launch;
    launch.recognition_profile = recognition_profile;
    if (!recognition_content_mode.trimmed().isEmpty()) launch.recognition_content_mode = recognition_content_mode;
    launch.diagram_size = diagram_size;
    // Shares the Lab's host setup, but takes no stored window and returns the opened one to the
    // caller.
    return open_diagrams_in_single_recognition(recognition_lab_host(), items, launch);
}

} // namespace eklo::book
