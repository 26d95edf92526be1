/*
 * Shows a card's definition versions in one tab per language and turns the user's edits into new
 * versions. The widgets hold just the version on display; DefinitionsEdit holds the captures for
 * the others, so text has to be captured before a tab shows something else. "Use changes" captures
 * each tab, puts the new definitions into `result` and accepts, while closing any other way leaves
 * `result` empty. Opening a source page or diagram is handed to the callback given by the caller.
 */
#include "eklo_book/thesaurus/thesaurus_definitions_dialog.h"

#include "eklo_book/thesaurus/thesaurus_store.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace eklo::book::thesaurus {

namespace {

// A code absent from LANGUAGES() still gets a readable tab title: the code itself in capitals.
QString label_of(const QString &code) {
    for (const auto &[c, label] : LANGUAGES())
        if (c == code) return label;
    return code.toUpper();
}

// Height follows the box's font, so the line count holds at any font size; the frame counts twice,
// for top and bottom.
void set_lines(QPlainTextEdit *box, int lines) {
    const QFontMetrics metrics(box->font());
    box->setFixedHeight(metrics.lineSpacing() * lines + 2 * box->frameWidth() + 8);
}

void set_chars(QComboBox *box, int chars) {
    box->setMinimumWidth(QFontMetrics(box->font()).averageCharWidth() * chars);
}

} // namespace

DefinitionsDialog::DefinitionsDialog(QWidget *parent, const QJsonObject &definitions, bool readonly_,
                                     OpenDefinitionSource opener)
    : QDialog(parent), readonly(readonly_), edit_(definitions), open_source_(std::move(opener)) {
    setWindowTitle(QStringLiteral("Term definitions"));
    resize(800, 700);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    tabs = new QTabWidget(this);
    layout->addWidget(tabs, 1);
    for (const QString &language : DEFINITION_LANGUAGES()) {
        auto *page = new QWidget(tabs);
        auto *column = new QVBoxLayout(page);
        Tab tab;
        tab.selector = new QComboBox(page);
        set_chars(tab.selector, 85);
        column->addWidget(tab.selector, 0, Qt::AlignLeft);
        column->addWidget(new QLabel(
            QStringLiteral("Definition (saving changes adds a version; previous definitions are retained)"), page));
        tab.text = new QPlainTextEdit(page);
        tab.text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        set_lines(tab.text, 7);
        column->addWidget(tab.text);
        tab.status = new QComboBox(page);
        tab.status->addItems({QStringLiteral("draft"), QStringLiteral("checked")});
        column->addWidget(tab.status, 0, Qt::AlignLeft);
        tab.history = new QPlainTextEdit(page);
        tab.history->setReadOnly(true);
        set_lines(tab.history, 10);
        column->addWidget(tab.history);
        auto *bar = new QHBoxLayout;
        tab.open_page = new QPushButton(QStringLiteral("Open source page"), page);
        tab.diagrams = new QComboBox(page);
        set_chars(tab.diagrams, 38);
        tab.open_diagram = new QPushButton(QStringLiteral("Open diagram"), page);
        bar->addWidget(tab.open_page);
        bar->addWidget(tab.diagrams);
        bar->addWidget(tab.open_diagram);
        bar->addStretch(1);
        column->addLayout(bar);
        column->addStretch(1);
        tabs->addTab(page, label_of(language));
        // Must come before show_version() and fill_diagrams() below: they look the tab up in
        // `fields`, and operator[] would otherwise insert a Tab of null pointers.
        fields.insert(language, tab);
        selectors.insert(language, tab.selector);
        diagram_selectors.insert(language, tab.diagrams);

        tab.selector->addItems(version_labels(edit_.versions(language)));
        tab.selector->setCurrentIndex(edit_.active(language));
        // Filled once, as captures do not change the stored versions that the history is built
        // from.
        tab.history->setPlainText(definition_history(edit_.versions(language)));
        show_version(language, edit_.shown(language));
        fill_diagrams(language);
        tab.status->setEnabled(!readonly);
        tab.text->setEnabled(!readonly);
        // activated fires for a choice made by the user and not for setCurrentIndex() in code, so
        // filling the list does not trigger a switch.
        connect(tab.selector, &QComboBox::activated, this,
                [this, language](int index) { switch_version(language, index); });
        connect(tab.open_page, &QPushButton::clicked, this, [this, language] { open_source(language, false); });
        connect(tab.open_diagram, &QPushButton::clicked, this, [this, language] { open_source(language, true); });
    }
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    if (readonly) {
        close_button = new QPushButton(QStringLiteral("Close"), this);
        bottom->addWidget(close_button);
    } else {
        close_button = new QPushButton(QStringLiteral("Cancel"), this);
        use_button = new QPushButton(QStringLiteral("Use changes"), this);
        bottom->addWidget(close_button);
        bottom->addWidget(use_button);
        connect(use_button, &QPushButton::clicked, this, &DefinitionsDialog::use_changes);
    }
    // Both "Close" and "Cancel" reject, which leaves `result` without a value.
    connect(close_button, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(bottom);
}

// Puts a version's text and status into the widgets, overwriting what was typed there; the caller
// must have captured that text beforehand.
void DefinitionsDialog::show_version(const QString &language, const DefinitionsEdit::Shown &shown) {
    const Tab &tab = fields[language];
    tab.text->setEnabled(true);
    tab.text->setPlainText(shown.text);
    tab.text->setEnabled(!readonly);
    tab.status->setCurrentText(shown.status);
}

void DefinitionsDialog::capture(const QString &language) {
    const Tab &tab = fields[language];
    edit_.capture(language, tab.text->toPlainText(), tab.status->currentText());
}

void DefinitionsDialog::switch_version(const QString &language, int index) {
    const Tab &tab = fields[language];
    // The arguments are evaluated before show_version() runs, so the widgets are read while they
    // still hold the old version.
    show_version(language, edit_.switch_to(language, index, tab.text->toPlainText(), tab.status->currentText()));
    fill_diagrams(language);
}

void DefinitionsDialog::fill_diagrams(const QString &language) {
    QComboBox *box = fields[language].diagrams;
    box->clear();
    const QStringList labels = diagram_labels(edit_.active_version(language));
    // The placeholder keeps the list from being blank, but it also occupies index 0, so
    // open_source() has to check the index against the real diagrams.
    if (labels.isEmpty()) box->addItem(QStringLiteral("No linked diagrams"));
    else box->addItems(labels);
    box->setCurrentIndex(0);
}

// Works on the stored version on display, so text typed but not yet accepted does not reach the
// opener. Without a callback the buttons do nothing.
void DefinitionsDialog::open_source(const QString &language, bool diagram) {
    if (!open_source_) return;
    const QJsonObject version = edit_.active_version(language);
    if (!diagram) {
        // An empty diagram argument asks for the source page instead of a diagram.
        open_source_(this, version, std::nullopt);
        return;
    }
    const QJsonArray diagrams =
        version.value(QStringLiteral("source")).toObject().value(QStringLiteral("diagrams")).toArray();
    const int chosen = fields[language].diagrams->currentIndex();
    // With the placeholder showing, the index is 0 and the array size is 0, so this returns.
    // Labels and diagrams are built in the same order, which lets the list index pick the diagram.
    if (chosen < 0 || chosen >= diagrams.size() || diagram_labels(version).isEmpty()) return;
    open_source_(this, version, diagrams.at(chosen).toObject());
}

void DefinitionsDialog::use_changes() {
    if (readonly) return;
    // Every tab is captured, visited or not; DefinitionsEdit then skips empty ones and those equal
    // to the stored version.
    for (const QString &language : DEFINITION_LANGUAGES()) capture(language);
    // Set before accept(), because the caller reads it as soon as exec() returns.
    result = edit_.use_changes();
    accept();
}

} // namespace eklo::book::thesaurus
