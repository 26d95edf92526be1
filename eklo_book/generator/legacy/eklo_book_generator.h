#pragma once
// "Служебная программа eklo_book_generator": the older, folder-based book generator. Four numbered
// tabs (DGR conversion, book text markup, merging, writing to the database), the scenario row
// above them, the ZEV-1 step panel and a status line. Every action reports through the message
// functions and leaves the window usable; no connection or file stays open between actions.
#include "eklo_book/generator/legacy/save_reports.h"
#include "eklo_book/generator/legacy/zev1_problems.h"
#include "eklo_book/generator/pipeline/dgr_converter.h"
#include "eklo_book/generator/pipeline/diagram_merger.h"
#include "eklo_book/generator/pipeline/text_processing.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/variable.h"

#include <QMap>
#include <QVariantMap>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;

namespace eklo::toolkit {
class Notebook;
class TreeTable;
} // namespace eklo::toolkit

namespace eklo::book::generator::legacy {

class EkloBookGeneratorGUI : public toolkit::TopWindow {
    Q_OBJECT
    friend class EkloBookGeneratorGUITestPeer;

public:
    // `scenario_names` gives the scenario names (the shared scenario table's when empty); when it
    // fails or gives none the list is the simple and the 200 problems scenarios.
    EkloBookGeneratorGUI(QWidget *master, QVariantMap settings, std::optional<qint64> current_book_id = std::nullopt,
                         std::function<QStringList()> scenario_names = {});

    QWidget *master = nullptr;
    QVariantMap settings;
    std::optional<qint64> current_book_id;
    DGRBatchConverter dgr_converter;

    toolkit::StringVar scenario_var;
    toolkit::BoolVar auto_advance_var{false};
    toolkit::StringVar status_var{QStringLiteral("Готов к работе")};
    toolkit::StringVar dgr_folder_var, sgf_folder_var;
    toolkit::StringVar text_file_var;
    toolkit::StringVar db_path_var;
    toolkit::StringVar start_page_var{QStringLiteral("1")};
    toolkit::StringVar book_id_var;
    toolkit::StringVar zev1_sgf_folder_var;
    toolkit::StringVar zev1_question_page_var, zev1_answer_page_var;
    toolkit::StringVar data_source_var{QStringLiteral("memory")};
    toolkit::StringVar merge_file_var;

    QComboBox *scenario_combo = nullptr;
    toolkit::Notebook *notebook = nullptr;
    QWidget *text_tab_frame = nullptr;
    QWidget *merge_tab_frame = nullptr;
    QWidget *db_tab_frame = nullptr;
    QMap<int, QLabel *> zev1_step_status;
    QPlainTextEdit *dgr_result_text = nullptr;
    QPlainTextEdit *text_result_text = nullptr;
    QPlainTextEdit *merge_result_text = nullptr;
    QPlainTextEdit *db_result_text = nullptr;
    QLabel *book_label = nullptr; // "Выбрана книга ID: ..." when the window has a book

    static const QStringList TAB_TITLES;

    // Greys the four ZEV-1 dots; hides tabs 2 and 3 for the simple scenario, shows them again in
    // their places for any other.
    void on_scenario_change();
    // "Показать книги": the Books table of the database file; the window opened, else nothing.
    toolkit::TopWindow *show_books_list();
    // "Конвертировать все DGR файлы".
    void convert_dgr_batch();
    // Logs, then always destroys the window.
    void on_closing();
    void reset_zev1_status();
    // Whether tab 2 and tab 3 stand in the tab set now.
    bool text_tabs_shown() const;

    // Tab actions (the text tab, the merge tab, the database tab), the scenario runs and the ZEV-1
    // steps; each catches its own failures and reports through the message functions.
    TesujiTextProcessor text_processor;
    DiagramCommentMerger merger;
    ParsedTasks parsed_problems;
    MergedTasks merged_data;
    // ZEV-1 state kept between the steps.
    QList<Zev1Record> zev1_records;
    QString zev1_sgf_folder;
    QString zev1_comment_path;
    std::optional<Zev1CommentFile> zev1_comments;
    QList<Zev1Task> zev1_annotated;
    QString zev1_annotated_folder;

    void check_text_structure();
    void parse_text();
    void merge_diagrams_comments();
    void save_merged_data();

    void save_to_database();
    void save_simple_scenario_to_db(const QStringList &paths);
    void load_merged_data();

    toolkit::TopWindow *show_scenario_description();
    void run_selected_scenario();
    void scenario_simple_run();
    void scenario_mav_life_death_vol1();
    void scenario_200_problems();

    void scenario_zev1_simple_input();
    void zev1_step1_manual();
    void zev1_step2_manual();
    void zev1_step3_manual();
    void zev1_step4_manual();
    // "grey", "green" or "red".
    QString zev1_step_colour(int step) const;

private:
    // "↻": P₁ the start page (1 when empty), P₂ that plus 10; "1" and "11" when it is no number.
    void _sync_zev1_pages_with_main();
    std::optional<QStringList> _last_converted_sgfs;
    ParsedTasks _load_parsed_text_from_file(const QString &path);
    MergedTasks _load_merged_data_from_file(const QString &path);
    QString _format_description_for_display(const QString &text) const;
    bool _auto_advance_enabled() const;
    void _no_run_scn();
    // "ready" grey, "completed" green, "error" red; another step number is ignored.
    void _update_zev1_step_status(int step, const QString &status);

    QWidget *build_dgr_tab();
    QWidget *build_text_tab();
    QWidget *build_merge_tab();
    QWidget *build_db_tab();
    bool text_file_ready();
    void show_save_report(const SaveReport &report);
    void run_zev1_step(int step, const std::function<void()> &work);
};

EkloBookGeneratorGUI *create_book_generator_window(QWidget *master, QVariantMap settings,
                                                   std::optional<qint64> book_id = std::nullopt);

} // namespace eklo::book::generator::legacy
