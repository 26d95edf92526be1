#pragma once
// The fuseki and problems modes as placeholder frames: the panels the finished modes will have, a
// read-only text describing what is coming, a few enabled controls that replace that text, and
// everything else disabled. They hold no data, open no file and store nothing.
//
// Each mode is a widget inside its container frame; destroy() clears the whole container.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <optional>

class QLabel;
class QTextEdit;

namespace eklo::study {

// Fuseki categories and problem types in the order their buttons stand; difficulty choices as
// (label, value).
const QStringList &fuseki_categories();
const QStringList &problem_types();
const QList<std::pair<QString, QString>> &problem_difficulties();

// The texts the frames show.
QString fuseki_start_text();
QString fuseki_category_text(const QString &category_name);
QString problems_start_text();
QString problems_difficulty_text(const QString &difficulty);
QString problems_type_text(const QString &problem_type);
QString problems_stats_text(int solved_count, int attempts);

class FusekiMode : public QWidget {
    friend class PlaceholderModesTestPeer;

public:
    FusekiMode(QWidget *parent_frame, QVariantMap settings);

    QWidget *parent_frame;
    QVariantMap settings;
    QStringList fuseki_patterns;
    std::optional<QString> current_pattern;
    int current_index = 0;
    QTextEdit *info_text = nullptr;
    QWidget *board_frame = nullptr;
    QWidget *pattern_listbox = nullptr; // no list is built yet

    // Removes every widget of the container, this frame included (deleted later).
    void destroy();

private:
    void _load_category(const QString &category_name);
};

class ProblemsMode : public QWidget {
    friend class PlaceholderModesTestPeer;

public:
    ProblemsMode(QWidget *parent_frame, QVariantMap settings);

    QWidget *parent_frame;
    QVariantMap settings;
    QStringList problems;
    std::optional<QString> current_problem;
    QString current_difficulty = QStringLiteral("Beginner");
    int attempts = 0;
    int solved_count = 0;
    QTextEdit *info_text = nullptr;
    QWidget *board_frame = nullptr;
    QString difficulty_var = QStringLiteral("Beginner"); // the chosen difficulty's value
    QLabel *stats_label = nullptr;

    void destroy();

private:
    void _change_difficulty();
    void _load_problem_type(const QString &problem_type);
    void _update_stats();
};

} // namespace eklo::study
