/*
 * Loads and saves the Lab section through a RecognitionSettings built anew for each call. A failed
 * load blocks save until a later load or a replace succeeds, so call load first: a new store
 * counts as undamaged.
 */
#include "eklo_recognition/windows/lab_state.h"

#include "eklo_core/logging.h"
#include "eklo_recognition/recognition_settings.h"

namespace eklo::recognition {

namespace {
const auto log = core::get_logger(QStringLiteral("eklo_recognition.lab"));
}

LabStateStore::LabStateStore(QString data_dir) : data_dir_(std::move(data_dir)) {}

QVariantMap LabStateStore::load() {
    damaged_ = false;
    warning_.clear();
    try {
        return RecognitionSettings(data_dir_).lab_section();
    } catch (const std::exception &e) {
        damaged_ = true;
        warning_ = QStringLiteral("Lab settings could not be read, defaults are used: %1")
                       .arg(QString::fromUtf8(e.what()));
        log.warning(warning_);
        return {};
    }
}

bool LabStateStore::save(const QVariantMap &values) {
    if (damaged_) return false;
    RecognitionSettings(data_dir_).save_lab_section(values);
    return true;
}

void LabStateStore::replace(const QVariantMap &values) {
    RecognitionSettings(data_dir_).save_lab_section(values);
    // Cleared after the write, so a throwing save_lab_section leaves save blocked.
    damaged_ = false;
    warning_.clear();
}

QVariantMap lab_state_values(const QString &current_profile, const QString &last_named_profile,
                             const QVariantMap &settings) {
    QVariantMap out;
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        const QString &key = it.key();
        // "_base_profile_name" passes, as it starts with neither prefix.
        if (key.startsWith(u"_pdf_") || key.startsWith(u"_book_") || key == u"_content_type_override" ||
            key == u"_diagram_size_override")
            continue;
        out.insert(key, it.value());
    }
    // Inserted after the loop so the arguments win over equal keys in settings. With an empty
    // last_named_profile, a "last_lab_profile" already in settings stays.
    out.insert(QStringLiteral("current_profile"), current_profile);
    if (!last_named_profile.isEmpty()) out.insert(QStringLiteral("last_lab_profile"), last_named_profile);
    return out;
}

} // namespace eklo::recognition
