/*
 * Builds two study panels from small widget helpers, fixed lists of choices and functions that
 * return the texts. Each constructor fills the mode widget first, with controls and a text box on
 * the left and a board area with disabled buttons on the right, and then hands the widget to
 * place_in. A click on an enabled control runs a private handler, which gets the new wording from
 * a text function and passes it to replace_text. destroy() takes the mode out through
 * clear_container, after which the mode must not be used again.
 */
#include "eklo_study/modes/placeholder_modes.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/labels.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QVBoxLayout>

namespace eklo::study {

namespace {

// The logger is created on the first call and kept, so nothing is set up during static
// initialization.
const core::Logger &log() {
    static const auto logger = core::get_logger(QStringLiteral("eklo.study.placeholder_modes"));
    return logger;
}

QFont arial(double points, bool bold = false) { return toolkit::font_in_points(QStringLiteral("Arial"), points, bold); }

// The mode fills its container: the container gets a layout when it has none.
void place_in(QWidget *parent_frame, QWidget *mode) {
    // Without a container the mode stays a widget with no layout around it. With one, an existing
    // layout is reused and the mode is appended after whatever it already holds; only a layout
    // created here gets zero margins.
    if (!parent_frame) return;
    if (!parent_frame->layout()) {
        auto *layout = new QVBoxLayout(parent_frame);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    parent_frame->layout()->addWidget(mode);
}

// Empties the container but keeps its layout object, because the search finds widgets only;
// place_in can then reuse that layout for the next mode. A null container ends the call before the
// mode is touched.
void clear_container(QWidget *parent_frame, QWidget *mode) {
    if (!parent_frame) return;
    for (auto *child : parent_frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // The siblings are deleted at once, but the mode is skipped: destroy() is still running on
        // it, and deleting it here would leave that call working on a dead object.
        if (child == mode) continue;
        delete child;
    }
    // Deferred deletion waits for the event loop, so the mode is hidden first to vanish from the
    // container immediately.
    mode->hide();
    mode->deleteLater();
}

// The size is given in text units and turned into pixels from the font, so the font must be set
// before the metrics are taken.
QTextEdit *read_only_text(QWidget *parent, int lines, int chars) {
    auto *text = new QTextEdit(parent);
    text->setFont(arial(10));
    text->setLineWrapMode(QTextEdit::WidgetWidth);
    text->setWordWrapMode(QTextOption::WordWrap);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const QFontMetrics metrics(text->font());
    // This is a minimum, and the layout may stretch the box further. With a line spacing of 16
    // pixels, 15 lines ask for 16 * 15 + 8 = 248 pixels of height.
    text->setMinimumSize(toolkit::width_in_chars(text->font(), chars), metrics.lineSpacing() * lines + 8);
    text->setReadOnly(true);
    return text;
}

// Makes the text writable, replaces its whole content and makes it read-only again.
void replace_text(QTextEdit *text, const QString &content) {
    text->setReadOnly(false);
    text->clear();
    text->setPlainText(content);
    text->setReadOnly(true);
}

QPushButton *button(QWidget *parent, const QString &label, int chars, bool enabled) {
    // Qt takes a single ampersand in a button's text as the mark of a keyboard shortcut, which
    // matters for labels such as "💀 Life & Death"; every label made here goes through
    // verbatim_label first.
    auto *b = new QPushButton(toolkit::verbatim_label(label), parent);
    b->setMinimumWidth(toolkit::width_in_chars(b->font(), chars));
    b->setEnabled(enabled);
    return b;
}

// The buttons get the given widget as parent, while the row itself has none until the caller adds
// it to a layout, which then owns it. No handler is connected to these buttons.
QHBoxLayout *disabled_row(QWidget *parent, const QStringList &labels, int chars) {
    auto *row = new QHBoxLayout();
    for (const QString &label : labels) row->addWidget(button(parent, label, chars, false));
    return row;
}

QLabel *coming_soon(QWidget *parent, const QString &text) {
    auto *label = new QLabel(text, parent);
    label->setFont(arial(16));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color: gray"));
    return label;
}

} // namespace

// Each entry serves as button label and as the argument of _load_category, so the emoji appears in
// the text and the log too. The list is built once, and the returned reference stays valid for the
// rest of the run.
const QStringList &fuseki_categories() {
    static const QStringList categories = {QStringLiteral("📐 Parallel Fuseki"),   QStringLiteral("⚡ Diagonal Fuseki"),
                                           QStringLiteral("🎯 Chinese Opening"),   QStringLiteral("🗾 Kobayashi Opening"),
                                           QStringLiteral("⭐ Sanrensei"),         QStringLiteral("🔷 Low Chinese"),
                                           QStringLiteral("📊 High Chinese"),      QStringLiteral("🎪 Mini Chinese"),
                                           QStringLiteral("🌟 Other Pro Patterns")};
    return categories;
}

// Used like the categories: one string is both the label and the name that _load_problem_type
// receives.
const QStringList &problem_types() {
    static const QStringList types = {QStringLiteral("💀 Life & Death"),
                                      QStringLiteral("⚔️ Capturing Race (Semeai)"),
                                      QStringLiteral("✨ Tesuji (Skillful Moves)"),
                                      QStringLiteral("🎯 Ko Problems"),
                                      QStringLiteral("📐 Endgame"),
                                      QStringLiteral("🛡️ Defense Problems"),
                                      QStringLiteral("⚡ Attack Problems"),
                                      QStringLiteral("🔍 Find the Move")};
    return types;
}

// The label is what the radio button shows; the value is what difficulty_var stores. One value
// must equal the default of difficulty_var, "Beginner", or no button starts out checked.
const QList<std::pair<QString, QString>> &problem_difficulties() {
    static const QList<std::pair<QString, QString>> choices = {
        {QStringLiteral("🟢 Beginner (30-25 kyu)"), QStringLiteral("Beginner")},
        {QStringLiteral("🔵 Elementary (25-20 kyu)"), QStringLiteral("Elementary")},
        {QStringLiteral("🟡 Intermediate (20-15 kyu)"), QStringLiteral("Intermediate")},
        {QStringLiteral("🟠 Advanced (15-10 kyu)"), QStringLiteral("Advanced")},
        {QStringLiteral("🔴 Dan Level (10 kyu - 1 dan)"), QStringLiteral("Dan")},
        {QStringLiteral("⚫ Expert (1 dan+)"), QStringLiteral("Expert")}};
    return choices;
}

QString fuseki_start_text() {
    return QStringLiteral(
        "Study Fuseki - Opening Strategies\n\nSelect a category from the list above to begin studying fuseki "
        "patterns.\n\nFuseki (布石) refers to the opening stage of a Go game, where players establish their initial "
        "framework and territorial influence.\n\nFeatures:\n• Study common professional fuseki patterns\n• Learn "
        "opening principles\n• Understand territorial frameworks (moyo)\n• Practice strategic decision-making\n• "
        "Review with spaced repetition\n\nComing soon:\n- Pattern database with 100+ fuseki\n- Interactive board "
        "visualization\n- AI analysis integration\n- Pro game examples");
}

QString fuseki_category_text(const QString &category_name) {
    // A single arg call fills both places marked %1, the heading and the first bullet.
    return QStringLiteral("Category: %1\n\nThis feature is under development.\n\nFuture implementation will "
                          "include:\n• Collection of %1 patterns\n• Step-by-step explanations\n• Pro game examples\n• "
                          "Practice exercises\n• Strategic principles\n\nDatabase preparation in progress...")
        .arg(category_name);
}

QString problems_start_text() {
    return QStringLiteral(
        "Solve Problems - Tsumego Training\n\nSelect a difficulty level and problem type to begin.\n\nTsumego (詰碁) "
        "are Go problems focusing on life and death situations. Solving tsumego is essential for improving reading "
        "ability and tactical skills.\n\nProblem Types:\n• Life & Death: Save or kill groups\n• Capturing Race: Win "
        "the semeai\n• Tesuji: Find the brilliant move\n• Ko: Handle ko situations\n• Endgame: Maximize "
        "territory\n\nFeatures:\n✓ Progressive difficulty system\n✓ Hint system with varying levels\n✓ Solution "
        "explanations\n✓ Spaced repetition review\n✓ Performance tracking\n\nComing soon:\n- Problem database with "
        "1000+ problems\n- Interactive solving interface\n- AI-powered hints\n- Daily problem challenges");
}

QString problems_difficulty_text(const QString &difficulty) {
    // Both arguments go in with one call, so a marker inside the first could not be filled by the
    // second. "Dan" gives the heading "Difficulty: Dan" and the phrase "suitable for dan players".
    return QStringLiteral("Difficulty: %1\n\nProblem database is being prepared.\n\nThis level will include problems "
                          "suitable for %2 players.\n\nStay tuned for the complete problem collection!")
        .arg(difficulty, difficulty.toLower());
}

QString problems_type_text(const QString &problem_type) {
    return QStringLiteral("Problem Type: %1\n\nThis feature is under development.\n\nFuture implementation will "
                          "include:\n• Curated problem sets\n• Interactive solving\n• Multiple solutions\n• Detailed "
                          "explanations\n• Progress tracking\n\nDatabase preparation in progress...")
        .arg(problem_type);
}

QString problems_stats_text(int solved_count, int attempts) {
    // The cast comes before the division, which would otherwise drop the fraction: 2 solved in 3
    // attempts gives 66.7, not 0. Zero attempts are caught first and give 0.0 instead of a
    // division by zero.
    const double rate = attempts > 0 ? static_cast<double>(solved_count) / attempts * 100.0 : 0.0;
    return QStringLiteral("Problems Solved: %1\nAttempts: %2\nSuccess Rate: %3%")
        .arg(solved_count)
        .arg(attempts)
        .arg(QString::number(rate, 'f', 1));
}

// The trailing underscores keep the parameters apart from the members of the same name. That
// matters for settings_, which is moved from here: the body has to read the member, not the
// parameter.
FusekiMode::FusekiMode(QWidget *parent_frame_, QVariantMap settings_)
    : QWidget(parent_frame_), parent_frame(parent_frame_), settings(std::move(settings_)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);

    auto *left = new QVBoxLayout();
    auto *categories = new QGroupBox(QStringLiteral("Fuseki Categories"), this);
    auto *category_layout = new QVBoxLayout(categories);
    category_layout->setSpacing(2);
    for (const QString &name : fuseki_categories()) {
        auto *b = button(categories, name, 25, true);
        // The lambda holds its own copy of the name, and `this` as context object ends the
        // connection when the mode is destroyed. info_text is created only further down, which is
        // fine because no click is delivered before the constructor returns.
        connect(b, &QPushButton::clicked, this, [this, name] { _load_category(name); });
        category_layout->addWidget(b);
    }
    left->addWidget(categories);
    auto *info = new QGroupBox(QStringLiteral("Pattern Info"), this);
    auto *info_layout = new QVBoxLayout(info);
    info_text = read_only_text(info, 15, 40);
    replace_text(info_text, fuseki_start_text());
    info_layout->addWidget(info_text);
    // The text box takes the spare height of the column, while the categories keep the height they
    // need. The two columns below share the width equally, with a stretch of 1 each.
    left->addWidget(info, 1);
    layout->addLayout(left, 1);
    layout->addSpacing(5);

    auto *board = new QGroupBox(QStringLiteral("Board Display"), this);
    auto *board_layout = new QVBoxLayout(board);
    board_frame = new QWidget(board);
    auto *frame_layout = new QVBoxLayout(board_frame);
    frame_layout->addWidget(coming_soon(board_frame, QStringLiteral("🎴\n\nBoard Display\n\n(Coming Soon)")));
    board_layout->addWidget(board_frame, 1);
    board_layout->addLayout(disabled_row(
        board,
        {QStringLiteral("⏮ First"), QStringLiteral("◀ Prev"), QStringLiteral("Next ▶"), QStringLiteral("Last ⏭")}, 10));
    board_layout->addLayout(disabled_row(
        board, {QStringLiteral("📖 Study Mode"), QStringLiteral("🎯 Practice"), QStringLiteral("🎓 Quiz")}, 15));
    layout->addWidget(board, 1);

    // Placing comes last, so the container's layout receives a fully built widget.
    place_in(parent_frame, this);
    log().info(QStringLiteral("FusekiMode initialized"));
}

// Only the text changes; current_pattern and current_index keep their values.
void FusekiMode::_load_category(const QString &category_name) {
    replace_text(info_text, fuseki_category_text(category_name));
    log().info(QStringLiteral("Category selected: %1").arg(category_name));
}

// The log line after the clean-up is still valid because the mode is merely scheduled for
// deletion. Callers should drop their pointer now, since it dangles once the event loop has run
// the deletion.
void FusekiMode::destroy() {
    clear_container(parent_frame, this);
    log().info(QStringLiteral("FusekiMode destroyed"));
}

// Works like the FusekiMode constructor, with the difficulty choice and the statistics added. The
// member defaults are already set when the body starts, so difficulty_var can be compared below.
ProblemsMode::ProblemsMode(QWidget *parent_frame_, QVariantMap settings_)
    : QWidget(parent_frame_), parent_frame(parent_frame_), settings(std::move(settings_)) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);

    auto *left = new QVBoxLayout();
    auto *difficulty = new QGroupBox(QStringLiteral("Difficulty Level"), this);
    auto *difficulty_layout = new QVBoxLayout(difficulty);
    // The group makes the radio buttons exclusive: checking one clears the others.
    auto *group = new QButtonGroup(this);
    for (const auto &[label, value] : problem_difficulties()) {
        auto *radio = new QRadioButton(toolkit::verbatim_label(label), difficulty);
        radio->setChecked(value == difficulty_var);
        group->addButton(radio);
        // A lambda cannot capture a structured binding before C++20, so the value is copied into
        // an ordinary variable first.
        const QString chosen = value;
        // Unlike toggled, clicked is not emitted by the button that loses its check, so one choice
        // runs the handler once. Clicking the button already chosen emits it again and puts the
        // difficulty text back, for instance over the start text.
        connect(radio, &QRadioButton::clicked, this, [this, chosen] {
            // The value must be stored before the call, because _change_difficulty takes no
            // argument and reads difficulty_var.
            difficulty_var = chosen;
            _change_difficulty();
        });
        difficulty_layout->addWidget(radio);
    }
    left->addWidget(difficulty);
    auto *types = new QGroupBox(QStringLiteral("Problem Type"), this);
    auto *types_layout = new QVBoxLayout(types);
    for (const QString &type : problem_types()) {
        // These buttons start disabled, and a disabled button emits no clicked, so the handler
        // connected here stays idle until the button is enabled.
        auto *b = button(types, type, 25, false);
        connect(b, &QPushButton::clicked, this, [this, type] { _load_problem_type(type); });
        types_layout->addWidget(b);
    }
    left->addWidget(types);
    auto *stats = new QGroupBox(QStringLiteral("Session Statistics"), this);
    auto *stats_layout = new QVBoxLayout(stats);
    // This first text is written out by hand and shows the rate as "0%"; _update_stats would show
    // "0.0%" for the same counters.
    stats_label = new QLabel(QStringLiteral("Problems Solved: 0\nAttempts: 0\nSuccess Rate: 0%"), stats);
    stats_label->setFont(arial(10));
    stats_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    stats_layout->addWidget(stats_label);
    left->addWidget(stats);
    auto *description = new QGroupBox(QStringLiteral("Problem Description"), this);
    auto *description_layout = new QVBoxLayout(description);
    info_text = read_only_text(description, 10, 40);
    replace_text(info_text, problems_start_text());
    description_layout->addWidget(info_text);
    left->addWidget(description, 1);
    layout->addLayout(left, 1);
    layout->addSpacing(5);

    auto *board = new QGroupBox(QStringLiteral("Problem Board"), this);
    auto *board_layout = new QVBoxLayout(board);
    auto *title = new QLabel(QStringLiteral("No problem loaded"), board);
    title->setFont(arial(12, true));
    title->setStyleSheet(QStringLiteral("color: gray"));
    board_layout->addWidget(title);
    board_frame = new QWidget(board);
    auto *frame_layout = new QVBoxLayout(board_frame);
    frame_layout->addWidget(coming_soon(board_frame, QStringLiteral("🧩\n\nProblem Board\n\n(Coming Soon)")));
    board_layout->addWidget(board_frame, 1);
    board_layout->addLayout(disabled_row(
        board,
        {QStringLiteral("⏮ First"), QStringLiteral("◀ Previous"), QStringLiteral("Next ▶"), QStringLiteral("Random 🎲")},
        12));
    board_layout->addLayout(disabled_row(board,
                                         {QStringLiteral("💡 Hint"), QStringLiteral("✓ Check"),
                                          QStringLiteral("👁️ Solution"), QStringLiteral("🔄 Reset")},
                                         12));
    board_layout->addLayout(disabled_row(
        board, {QStringLiteral("📚 Load Set"), QStringLiteral("🎓 Review Wrong"), QStringLiteral("📊 Statistics")}, 18));
    layout->addWidget(board, 1);

    place_in(parent_frame, this);
    log().info(QStringLiteral("ProblemsMode initialized"));
}

// Expects difficulty_var to hold the new value already, and replaces whatever the description box
// shows.
void ProblemsMode::_change_difficulty() {
    log().info(QStringLiteral("Difficulty changed to: %1").arg(difficulty_var));
    replace_text(info_text, problems_difficulty_text(difficulty_var));
}

void ProblemsMode::_load_problem_type(const QString &problem_type) {
    log().info(QStringLiteral("Problem type selected: %1").arg(problem_type));
    replace_text(info_text, problems_type_text(problem_type));
}

// The label does not follow the counters by itself, so this has to run after solved_count or
// attempts changes.
void ProblemsMode::_update_stats() { stats_label->setText(problems_stats_text(solved_count, attempts)); }

// Has the same effect and the same limits as FusekiMode::destroy(): siblings go at once, the mode
// itself later.
void ProblemsMode::destroy() {
    clear_container(parent_frame, this);
    log().info(QStringLiteral("ProblemsMode destroyed"));
}

} // namespace eklo::study
