#pragma once
// Opening the recognition package's windows from the book editor: the Rudizuvodid Ada with a batch
// of crops, the chosen profile and the book context it saves results through (one Lab per main
// window, reused by every later launch), and the single recognition window, replaced on every
// launch. The book side of the Lab writes a result's SGF file and puts it into the book.
#include "eklo_book/editor/recognition/recognition_book_update.h"
#include "eklo_book/editor/recognition/recognition_items.h"
#include "eklo_book/editor/recognition/recognized_sgf.h"
#include "eklo_recognition/book_context.h"
#include "eklo_recognition/windows/lab_book_context.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace eklo::recognition {
class RecognitionApp;
class RecognitionLab;
} // namespace eklo::recognition

namespace eklo::book {

// The choices of one launch.
struct RecognitionLaunch {
    QString recognition_profile;                     // empty: the Lab keeps its current profile
    std::optional<QString> recognition_content_mode; // a content type to force, or none
    std::optional<QSize> diagram_size;               // visible lines to force, or none
    QString static_position_mode = QStringLiteral("profile");
};

// What opening reads of the editor window. Empty functions are skipped.
struct RecognitionLabHost {
    QWidget *main_window = nullptr;
    QVariantMap db_config;        // the active database, without its password
    QString recognition_data_dir; // the package's data folder; empty: the user's
    // Slot geometry, PDF hints and explicit source links on the items (which it may reorder).
    std::function<void(QList<RecognitionItem> &)> prepare_context;
    // The profile's settings with the overrides; an empty name gives the Lab's last settings.
    std::function<QVariantMap(const QString &profile, const std::optional<QString> &content_type,
                              const std::optional<QSize> &diagram_size)>
        profile_settings;
    std::function<void(QList<RecognitionItem> &, const QVariantMap &settings)> deskew;
    // The set-up of the task linked to a slot, or nothing; errors are only logged.
    std::function<std::optional<recognition::StaticPosition>(int page, int position)> linked_task_position;
    std::function<QVariant(const QString &key, const QVariant &fallback)> editor_setting;
    std::shared_ptr<recognition::LabBookSink> book_side;
};

// The Lab's form of an item (its crop copied; name, page, index, dia_id, n_var, dia_position, the
// crop's geometry and every key of `extra` in its record) and back.
recognition::LabDiagram lab_diagram_from_item(const RecognitionItem &item);
RecognitionItem item_from_lab_diagram(const recognition::LabDiagram &diagram, bool with_image = true);

// Opens the Lab in `lab_window` or refreshes the one there, and returns it. RuntimeError "No valid
// diagram images were supplied to Rudizuvodid Ada"; ValueError "Rudizuvodid Ada profile not found:
// <name>"; the errors of the context, the profile settings and the Lab reach the caller.
recognition::RecognitionLab *open_diagrams_in_recognition_lab(QPointer<recognition::RecognitionLab> &lab_window,
                                                              const RecognitionLabHost &host,
                                                              QList<RecognitionItem> items,
                                                              const RecognitionLaunch &launch = {});

// Closes an open single recognition window of the same parent and opens a new one on the items'
// crops, preset with the profile's settings.
recognition::RecognitionApp *open_diagrams_in_single_recognition(const RecognitionLabHost &host,
                                                                 const QList<RecognitionItem> &items,
                                                                 const RecognitionLaunch &launch = {});

// What the Lab's book side uses of the editor.
struct LabBookServices {
    std::function<QString(const RecognitionItem &)> sgf_path; // the item's file in the output folder
    RecognizedSgfBook sgf_book;
    RecognitionBookTarget book_target;
    // Reloads and redraws the shown page's diagram boxes after a save into the book, as the batch
    // does; a failure there only skips the refresh.
    std::function<void()> refresh_page;
    // The static position an item's policy gives (it may store it on the item); empty: the item's
    // linked task position, unless the policy recognises everything from the image.
    std::function<std::optional<recognition::StaticPosition>(RecognitionItem &, const QString &mode,
                                                             const QVariantMap &settings)>
        resolve_static_position;
    // Hands a saved item's set-up to the items that depend on it (as `_session_static_position`).
    std::function<void(QList<RecognitionItem> &, const RecognitionItem &source, const QString &sgf,
                       const QString &mode)>
        share_setup;
};

class BookLabSide : public recognition::LabBookSink {
public:
    explicit BookLabSide(LabBookServices services) : services_(std::move(services)) {}
    // The SGF built as the classic batch builds it, written to the item's file and put into the book
    // (one transaction) as the request says. ValueError for a diagram without page and number.
    recognition::LabSaveOutcome save_recognition(const recognition::LabSaveRequest &request) override;
    void share_saved_setup(QList<recognition::LabDiagram> &batch, int index, const QString &sgf) override;

private:
    LabBookServices services_;
};

} // namespace eklo::book
