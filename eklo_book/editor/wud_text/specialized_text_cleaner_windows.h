#pragma once
// The three per-book text cleaner windows: the text file, the rule check boxes, the statistics of a
// dry run and the cleaning in place after a timestamped backup. One family that differs in texts,
// check boxes and, for two of them, a question over validation warnings.
#include "eklo_book/editor/wud_text/specialized_text_cleaners.h"
#include "eklo_core/toolkit/top_window.h"

#include <QList>

#include <functional>
#include <utility>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace eklo::book::editor::text_cleaners {

// One rule check box and the option it sets.
struct CleanerRule {
    QString text;
    bool CleanOptions::*option;
};

// What tells the windows of the family apart.
struct CleanerWindowKind {
    QString profile; // "1kyu", "meijin", "mav-life-death": the settings keys' middle part
    QString title, description;
    QSize size, minimum_size;
    QList<CleanerRule> rules;
    Cleaned (*clean)(const QString &, const std::optional<CleanOptions> &);
    CleanedFile (*clean_file)(const QString &, const QString &, bool, const std::optional<CleanOptions> &);
    bool validates = false;     // asks over validation warnings, shows them
    bool start_page = false;    // the "Regular text starts at @ page:" entry
    QString default_book_title; // the heading's book title when the settings name none
    QString title_suffix;       // after the quoted title in the heading
};

class SpecializedCleanerDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    SpecializedCleanerDialog(QWidget *parent, CleanerWindowKind kind);

    const CleanerWindowKind &kind() const { return kind_; }
    QString stats_text() const;

    // The settings keys of the book's default text file and its title shown in the heading.
    static QString text_file_key(const QString &profile);
    static QString book_title_key(const QString &profile);

protected:
    void _browse();
    void _preview();
    void _apply();
    CleanOptions _clean_options() const;
    CleanStats _load_preview_stats() const;
    void _set_stats(const CleanStats &stats);

private:
    friend class SpecializedCleanerDialogTestPeer;

    CleanerWindowKind kind_;
    QLineEdit *path_ = nullptr;
    QLineEdit *start_page_ = nullptr;
    QList<QCheckBox *> boxes_;
    QLabel *stats_ = nullptr;
};

class OneKyuCleanerDialog : public SpecializedCleanerDialog {
    Q_OBJECT
public:
    explicit OneKyuCleanerDialog(QWidget *parent = nullptr);
};

class MeijinCleanerDialog : public SpecializedCleanerDialog {
    Q_OBJECT
public:
    explicit MeijinCleanerDialog(QWidget *parent = nullptr);
};

class MavLifeDeathCleanerDialog : public SpecializedCleanerDialog {
    Q_OBJECT
public:
    explicit MavLifeDeathCleanerDialog(QWidget *parent = nullptr);
};

// Build the window over the parent (kept above it, not modal), show it and return it.
OneKyuCleanerDialog *show_1kyu_cleaner(QWidget *parent = nullptr);
MeijinCleanerDialog *show_meijin_cleaner(QWidget *parent = nullptr);
MavLifeDeathCleanerDialog *show_mav_life_death_cleaner(QWidget *parent = nullptr);

} // namespace eklo::book::editor::text_cleaners
