#pragma once
// The Rudizuvodid Ada: a window for trying recognition profiles on diagram crops. It steps through
// a batch of crops (a book's, handed over by the editor, or image files), detects the grid,
// recognises stones and labels with the current profile, lets the user change the profile's
// settings or save them as a profile, and saves a result through the book it came from. Its last
// profile and settings are kept in the package's "config.json".
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/variable.h"
#include "eklo_recognition/types.h"
#include "eklo_recognition/windows/lab_book_context.h"
#include "eklo_recognition/windows/lab_state.h"

#include <QList>
#include <QMap>
#include <QVariantMap>

#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

namespace eklo::recognition {

class RecognitionLab : public toolkit::TopWindow {
    Q_OBJECT
public:
    inline static const QString CUSTOM_PROFILE = QStringLiteral("Custom Preferences");
    inline static const QString TITLE = QStringLiteral("Rudizuvodid Ada");

    // `data_dir`: the package's data folder (profiles, "config.json"), empty for the user's.
    explicit RecognitionLab(QWidget *master = nullptr,
                            std::optional<BookDiagramContext> book_diagram_context = std::nullopt,
                            const QString &data_dir = {});

    // Replaced by each launch from the book editor.
    std::optional<BookDiagramContext> book_diagram_context;
    // Name -> settings: the profile files, and "Custom Preferences" once there are any.
    QMap<QString, QVariantMap> profiles;
    QString current_profile;
    QVariantMap current_profile_settings;

    QList<LabDiagram> diagrams;
    int current_diagram_idx = -1;
    cv::Mat current_image;
    std::optional<GridInfo> grid_info;
    PointTexts stones;
    PointTexts markups;
    QString markup_warning;

    toolkit::BoolVar save_sgf_file_var{true};
    toolkit::BoolVar save_sgf_db_var{true};

    // Makes the profile current (its settings copied). ValueError "Unknown profile: <name>".
    void _apply_profile(const QString &name);
    // Replaces the batch and shows its first diagram.
    void load_book_diagram_batch(const QList<LabDiagram> &items);
    // Adds image files as diagrams without a book record; the first added is shown. Files that do
    // not read are named in the status line.
    void load_image_files(const QStringList &paths);
    void show_diagram(int index);
    void next_diagram() { show_diagram(current_diagram_idx + 1); }
    void previous_diagram() { show_diagram(current_diagram_idx - 1); }

    // The current profile's settings for the current diagram (its book and PDF hints added).
    QVariantMap diagram_settings() const;
    // Both report in the status line; false when nothing was found.
    bool detect_grid();
    bool recognize();
    // Through the book's side, as the two toggles say; nothing without a recognised diagram, a
    // book context or a toggle. Errors are shown in a box.
    std::optional<LabSaveOutcome> save_result();

    // A changed setting of the current profile: the Lab then runs on "Custom Preferences" based on
    // the named profile it came from.
    void set_setting(const QString &key, const QVariant &value);
    // Writes the current settings as a profile file and applies it. ValueError for a bad name.
    void save_profile_as(const QString &name);
    // The Lab's state into "config.json". A file that was damaged when read is replaced only when
    // `asked` (the user's "Save Lab Settings"), after a question.
    bool save_lab_state(bool asked = false);
    const LabStateStore &state_store() const { return state_; }

    const LabDiagram *current_diagram() const;
    QString status_text() const;
    QString results_text() const;
    // Other tools put their bars here, above the Lab's own rows.
    QVBoxLayout *top_bars() const { return top_bars_; }

    QComboBox *profile_box() const { return profile_box_; }
    QComboBox *content_box() const { return content_box_; }
    QComboBox *board_size_box() const { return board_size_box_; }
    QSpinBox *width_spin() const { return width_spin_; }
    QSpinBox *height_spin() const { return height_spin_; }
    QPushButton *recognize_button() const { return recognize_button_; }
    QPushButton *save_button() const { return save_button_; }
    QLabel *image_label() const { return image_; }

private:
    void build_ui();
    void reload_profiles();
    void restore_state();
    void refresh_profile_box();
    void refresh_fields();
    void refresh_image();
    void refresh_navigation();
    void clear_results();
    void set_status(const QString &text);
    void ask_save_profile();
    void ask_open_images();
    void closing();

    QString data_dir_;
    LabStateStore state_;
    QString last_named_profile_;
    bool refreshing_ = false;

    QVBoxLayout *top_bars_ = nullptr;
    QComboBox *profile_box_ = nullptr, *content_box_ = nullptr, *board_type_box_ = nullptr, *board_size_box_ = nullptr;
    QComboBox *corner_box_ = nullptr, *side_box_ = nullptr;
    QSpinBox *width_spin_ = nullptr, *height_spin_ = nullptr;
    QLabel *image_ = nullptr, *navigation_ = nullptr, *status_ = nullptr;
    QPlainTextEdit *results_ = nullptr;
    QPushButton *previous_button_ = nullptr, *next_button_ = nullptr, *recognize_button_ = nullptr;
    QPushButton *save_button_ = nullptr;
};

} // namespace eklo::recognition
