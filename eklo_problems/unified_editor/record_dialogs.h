#pragma once
// The catalogue fields of problems, apart from their SGF: `ProblemRecordDialog` for one problem
// and `BulkEditDialog` for the ticked fields of many. Both are modal; the result is read once the
// window has closed (none after Cancel or the close button).
#include "eklo_core/toolkit/top_window.h"
#include "eklo_problems/ingest/problem_record.h"
#include "eklo_problems/ingest/unified_problems_repository.h"
#include "eklo_problems/unified_editor/record_edit_fields.h"

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;

namespace eklo::problems {

// The four classifier lists both dialogs offer.
struct RecordClassifiers {
    QList<QVariantMap> types, goals, tags, difficulties;
};

struct RecordEdit {
    int rating = 0;
    bool rating_uncertain = true;
    std::optional<QString> problem_type, problem_goal;
    QString quality_status = QStringLiteral("unreviewed");
    QList<ProblemTextEntry> texts;
    QStringList tag_codes;
    QJsonObject metadata;
    // What was typed, so that a refused save can reopen the dialog as it was.
    QString rating_text, tags_text, metadata_text;
};

class ProblemRecordDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    ProblemRecordDialog(QWidget *parent, const ProblemRecord &problem, const RecordClassifiers &classifiers);
    const std::optional<RecordEdit> &result() const { return result_; }
    // Puts typed values back (a reopened dialog after a refused save).
    void restore(const RecordEdit &typed);

    void cancel();

    QLineEdit *rating = nullptr, *tags = nullptr;
    QComboBox *rank = nullptr, *group = nullptr, *type = nullptr, *goal = nullptr, *status = nullptr;
    QCheckBox *uncertain = nullptr;
    QLabel *available_tags = nullptr;
    QTabWidget *languages = nullptr;
    QPlainTextEdit *metadata = nullptr;
    // The language codes of the tabs, in tab order.
    QStringList language_codes() const;

private:
    friend struct RecordDialogsTestPeer;
    void _add_language_tab(const QString &language, const ProblemTextEntry &values = {});
    void _add_language();
    void _remove_language();
    void _save();
    struct TextFields {
        QString code;
        QLineEdit *title;
        QPlainTextEdit *question, *hint, *explanation;
    };
    void rating_changed();
    void set_rating(int value);
    QList<DifficultyGroupRow> groups_;
    ClassifierOptions types_, goals_;
    QList<TextFields> tabs_;
    std::optional<RecordEdit> result_;
    bool quiet_ = false;
};

class BulkEditDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    BulkEditDialog(QWidget *parent, int count, const RecordClassifiers &classifiers);
    const std::optional<BulkProblemUpdate> &result() const { return result_; }
    void cancel();

    QCheckBox *update_rating = nullptr, *update_uncertain = nullptr, *update_type = nullptr, *update_goal = nullptr,
              *update_status = nullptr, *update_question = nullptr, *uncertain = nullptr;
    QLineEdit *rating = nullptr, *language = nullptr, *tags = nullptr;
    QComboBox *rank = nullptr, *group = nullptr, *type = nullptr, *goal = nullptr, *status = nullptr,
              *tag_mode = nullptr;
    QPlainTextEdit *question = nullptr;

private:
    friend struct RecordDialogsTestPeer;
    void _apply();
    void rating_changed();
    QList<DifficultyGroupRow> groups_;
    ClassifierOptions types_, goals_;
    std::optional<BulkProblemUpdate> result_;
    bool quiet_ = false;
};

} // namespace eklo::problems
