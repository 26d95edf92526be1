#pragma once
// The joseki editing host: the joseki mode in admin mode over an open joseki tree, beside an
// editing panel with the data of the current tree move (quality, evaluation, the tenuki and
// shicho flags, source, short and full comment). Every change of a panel field goes through the
// mode's change handlers, so the mode alone writes the tree; the add-move switch turns teacher
// clicks into new tree moves.
#include "eklo_core/toolkit/top_window.h"
#include "eklo_study/modes/joseki_admin_panel.h"
#include "eklo_study/modes/joseki_mode.h"

#include <QPointer>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace eklo::joseki_admin {

// Choices offered by the panel; the mode writes whatever text the panel holds.
const QStringList &move_qualities();
const QStringList &position_evaluations();

class JosekiAdminEditor : public toolkit::TopWindow {
public:
    // options.joseki_db_path empty: the default joseki tree.
    explicit JosekiAdminEditor(QWidget *owner = nullptr, study::JosekiModeOptions options = {});
    ~JosekiAdminEditor() override;

    study::JosekiMode *mode = nullptr;
    study::JosekiAdminPanel panel;
    QComboBox *quality_combo = nullptr;
    QComboBox *eval_combo = nullptr;
    QCheckBox *tenuki_check = nullptr;
    QCheckBox *shicho_check = nullptr;
    QComboBox *source_combo = nullptr;
    QPushButton *add_move_button = nullptr;
    QPushButton *lessons_button = nullptr;

    void load_source_list();

private:
    QWidget *build_panel(QWidget *parent);
    void watch_comment(QPlainTextEdit *edit, void (study::JosekiMode::*handler)());
};

} // namespace eklo::joseki_admin
