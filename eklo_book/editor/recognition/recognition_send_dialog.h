#pragma once
// "Send Diagrams to Recognition": the modal dialog that chooses the target, profile, pages,
// diagrams, models and destinations of one recognition launch and remembers them.
#include "eklo_book/editor/recognition/recognition_send.h"
#include "eklo_core/toolkit/top_window.h"

#include <QMap>

#include <map>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;

namespace eklo::book {

class RecognitionSendDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    RecognitionSendDialog(BookEditorSettings &settings, RecognitionSendContext context, QWidget *owner = nullptr);

    // Nothing in `action` while open or when cancelled.
    const RecognitionSendOptions &options() const { return options_; }
    bool finished() const { return finished_; }

    RecognitionSendForm form() const;
    void on_ok();
    void cancel();
    void choose_profile(const QString &profile);
    void set_target(const QString &action);
    void update_enabled_states();
    // "Set API key..." of "OPENROUTER_API_KEY" or "NVIDIA_API_KEY".
    void set_api_key(const QString &name);

    // For tests.
    QRadioButton *target(const QString &action) const { return targets_.value(action); }
    QComboBox *profile() const { return profile_; }
    QComboBox *content_mode() const { return content_; }
    QComboBox *static_source() const { return static_; }
    QComboBox *llm_model() const { return llm_; }
    QComboBox *nvidia_model() const { return nvidia_; }
    QComboBox *codex_model() const { return codex_; }
    QCheckBox *codex_fallback() const { return codex_fallback_; }
    QLineEdit *width() const { return width_; }
    QLineEdit *height() const { return height_; }
    QLineEdit *start_page() const { return start_; }
    QLineEdit *end_page() const { return end_; }
    QRadioButton *selection(const QString &which) const { return selections_.value(which); }
    QLineEdit *number() const { return number_; }
    QLineEdit *from() const { return from_; }
    QLineEdit *to() const { return to_; }
    QLineEdit *min_width() const { return min_w_; }
    QLineEdit *min_height() const { return min_h_; }
    QCheckBox *interactive() const { return interactive_; }
    QCheckBox *link_answers() const { return link_answers_; }
    QCheckBox *tasks_only() const { return tasks_only_; }
    QCheckBox *save_sgf() const { return save_sgf_; }
    QCheckBox *save_db() const { return save_db_; }
    QLabel *key_status(const QString &name) const { return key_status_.value(name); }
    QLabel *size_note() const { return size_note_; }
    QPushButton *button(const QString &text) const { return buttons_.value(text); }
    QScrollArea *scroll() const { return scroll_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void update_selection_fields();
    void update_size_note();
    // The stored frames of a page, read once while the dialog is open; empty when unknown.
    std::function<QList<FrameEntry>(int page)> page_frames();
    QPushButton *add_button(QWidget *parent, const QString &text, std::function<void()> fn);
    void finish();

    BookEditorSettings &settings_;
    RecognitionSendContext context_;
    RecognitionSendOptions options_;
    bool finished_ = false;
    QMap<QString, QRadioButton *> targets_, parities_, selections_;
    QMap<QString, QLabel *> key_status_;
    QMap<QString, QPushButton *> buttons_;
    QButtonGroup *target_group_ = nullptr;
    QComboBox *profile_ = nullptr, *content_ = nullptr, *static_ = nullptr;
    QComboBox *llm_ = nullptr, *nvidia_ = nullptr, *codex_ = nullptr;
    QLineEdit *width_ = nullptr, *height_ = nullptr, *start_ = nullptr, *end_ = nullptr;
    QLineEdit *number_ = nullptr, *from_ = nullptr, *to_ = nullptr;
    QLineEdit *min_w_ = nullptr, *max_w_ = nullptr, *min_h_ = nullptr, *max_h_ = nullptr;
    QLineEdit *output_dir_ = nullptr;
    QCheckBox *only_empty_ = nullptr, *codex_fallback_ = nullptr, *interactive_ = nullptr;
    QCheckBox *link_answers_ = nullptr, *tasks_only_ = nullptr, *save_sgf_ = nullptr, *save_db_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    QLabel *size_note_ = nullptr;
    std::map<int, QList<FrameEntry>> frames_of_page_; // read once per page while the dialog is open
};

// Shows the dialog modally over `owner` and returns its options (no action when cancelled).
RecognitionSendOptions ask_recognition_send_options(BookEditorSettings &settings, const RecognitionSendContext &context,
                                                    QWidget *owner);

} // namespace eklo::book
