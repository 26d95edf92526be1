/*
 * Lays out the two dialogs that collect the settings of a maintenance run and formats the base's
 * figures for the first of them. The dialogs start no run themselves: the update dialog calls
 * on_start, and the import dialog ends as accepted or rejected. In both cases the code that opened
 * the dialog reads the public entry fields. The entries hold plain text that is not checked here,
 * so whoever reads them has to handle text that is no number.
 */
#include "eklo_study/modes/fuseki_update_dialog.h"

#include "eklo_games_db/core/fuseki_tables.h"
#include "eklo_study/modes/fuseki_browser.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace eklo::study {

FusekiUpdateTreeDialog::FusekiUpdateTreeDialog(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Update Fuseki Tree"));
    resize(500, 400);
    auto *column = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("🔄 Update Fuseki Tree from Games"), this);
    QFont bold(QStringLiteral("Arial"), 12);
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    stats_label = new QLabel(QStringLiteral("Loading statistics..."), this);
    stats_label->setFont(QFont(QStringLiteral("Consolas"), 10));
    column->addWidget(stats_label);
    auto *options = new QGroupBox(QStringLiteral("Options"), this);
    auto *grid = new QGridLayout(options);
    modes = new QButtonGroup(this);
    auto *range = new QRadioButton(QStringLiteral("📊 Range: From Game ID to Game ID + Count"), options);
    range->setChecked(true);
    // The button ids 0 and 1 are what mode() tells apart, so they have to change together with it.
    modes->addButton(range, 0);
    grid->addWidget(range, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("From ID:"), options), 1, 0);
    from_entry = new QLineEdit(QStringLiteral("1"), options);
    // Wide enough for 15 digits plus 12 pixels for the frame.
    from_entry->setMaximumWidth(from_entry->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 15 + 12);
    grid->addWidget(from_entry, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Count:"), options), 2, 0);
    count_entry = new QLineEdit(QStringLiteral("1000"), options);
    grid->addWidget(count_entry, 2, 1);
    auto *line = new QFrame(options);
    line->setFrameShape(QFrame::HLine);
    grid->addWidget(line, 3, 0, 1, 2);
    auto *all = new QRadioButton(QStringLiteral("🌍 All games (can be interrupted and resumed)"), options);
    modes->addButton(all, 1);
    grid->addWidget(all, 4, 0, 1, 2);
    only_missing = new QCheckBox(QStringLiteral("Only games not in tree (pattern_flags & 1 = 0)"), options);
    only_missing->setChecked(true);
    grid->addWidget(only_missing, 5, 0, 1, 2);
    column->addWidget(options);
    auto *buttons = new QHBoxLayout();
    auto *start = new QPushButton(QStringLiteral("🚀 Start Update"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(start);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    connect(start, &QPushButton::clicked, this, [this] {
        // The callback is looked up at the click, so it can be set after construction; an empty
        // one is skipped, because calling an empty std::function throws. The dialog stays open
        // unless the callback closes it.
        if (on_start) on_start();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
}

QString FusekiUpdateTreeDialog::mode() const {
    // Only id 1 means all games; any other answer, also the -1 that Qt gives when nothing is
    // checked, falls back to the range.
    return modes->checkedId() == 1 ? QStringLiteral("all") : QStringLiteral("range");
}

FusekiImportNDialog::FusekiImportNDialog(QWidget *parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Import from N Games"));
    resize(400, 200);
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Start from Game ID (0 = first without fuseki):"), this), 0, 0);
    start_entry = new QLineEdit(QStringLiteral("0"), this);
    grid->addWidget(start_entry, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Number of games to import:"), this), 1, 0);
    count_entry = new QLineEdit(QStringLiteral("100"), this);
    grid->addWidget(count_entry, 1, 1);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    grid->addWidget(ok, 2, 0);
    grid->addWidget(cancel, 2, 1);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Opens a connection of its own and blocks until both queries are done, so it belongs on a worker.
// Errors are not caught here and reach the caller as exceptions.
QString fuseki_update_stats_text(const QVariantMap &conn_params, const QString &table_prefix) {
    QVariantMap params = conn_params;
    // Three seconds at most for connecting to a host, so that an unreachable server soon gives an
    // error.
    params.insert(QStringLiteral("connect_timeout"), 3);
    const auto names = games::FusekiTableNames::for_prefix(table_prefix);
    auto c = games::open_games_connection(params);
    // The planner's estimate answers at once where a count would read the table. The name is
    // lowered because PostgreSQL stores unquoted names in lower case, and the schema condition
    // keeps out tables of the same name elsewhere. No matching row reads as 0.
    const qint64 total = c->run(QStringLiteral("SELECT reltuples::bigint FROM pg_class WHERE relname = ? "
                                               "AND relnamespace = to_regnamespace(current_schema())"),
                                {names.games.toLower()})
                             .rows.value(0)
                             .value(0)
                             .toLongLong();
    // This figure is an exact count, unlike the total, so the two can differ a little even when
    // all games are in the tree.
    const qint64 in_tree = c->run(
                                QStringLiteral("SELECT count(*) FROM %1 WHERE pattern_flags & 1 = 1").arg(names.games))
                               .rows.value(0)
                               .value(0)
                               .toLongLong();
    c->close();
    return QStringLiteral("Total games (approx): %1\nIn Fuseki tree: %2\nNot in tree: %3")
        .arg(fuseki_grouped(std::max<qint64>(0, total)), fuseki_grouped(in_tree),
             fuseki_grouped(std::max<qint64>(0, total) - in_tree));
}

} // namespace eklo::study
