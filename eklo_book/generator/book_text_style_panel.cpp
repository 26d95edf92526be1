/*
 * Edits a book's paragraph styles in a form beside a live preview. An edit goes through changed to
 * collect, which swaps in a validated copy of the profile, and render then redraws the samples
 * from it. In the other direction, load_fields fills the form when another style is chosen or the
 * whole profile is replaced. The form holds one style at a time, named by current, so collect has
 * to run before current moves on. The constructor, save and reload exchange the profile with the
 * book's store.
 */
#include "eklo_book/generator/book_text_style_panel.h"

#include "eklo_book/generator/wud_book_generator_window.h"
#include "eklo_book/styles/paragraph_style.h"
#include "eklo_book/styles/style_profile.h"
#include "eklo_book/styles/style_tags.h"
#include "eklo_book/styles/text_style_store.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/tagged_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace eklo::book::generator {

namespace styles = book_text_styles;

namespace {

const QString BOOK_LAYOUT = QStringLiteral("Book layout");
// Fields stored as numbers; collect converts these, while family, color and align stay text.
const QStringList NUMBER_FIELDS{"size", "before", "after", "indent"};
const toolkit::FileTypes PROFILE_FILES{{QStringLiteral("Style profile"), QStringLiteral("*.json")}};

// Reads a number in the C locale with outer blanks removed: " 12.5 " gives 12.5, whereas "12,5"
// and an empty field throw a ValueError naming the field, which collect shows in the status line.
double to_number(const QString &key, const QString &text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok) throw core::ValueError(QStringLiteral("could not convert string to float: '%1' (%2)").arg(text, key));
    return value;
}

} // namespace

BookTextStylePanel::BookTextStylePanel(QWidget *parent, GeneratorViewer &viewer) : QWidget(parent), viewer_(viewer) {
    // Set first, so that a panel without a book id, or one whose load throws, still has a profile
    // to show.
    profile = styles::defaults();
    if (viewer_.book_id) {
        try {
            profile = book_text_style_store::load(*viewer_.book_id);
        } catch (const std::exception &) {
            // An unreadable store leaves the defaults in the form; "Reload" says why.
        }
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->addWidget(new QLabel(
        QStringLiteral("Book text layout — styles travel with the book. Original PDF pages are unchanged.")));
    auto *buttons = new QHBoxLayout;
    const auto button = [&](const QString &label, void (BookTextStylePanel::*action)()) {
        auto *b = new QPushButton(label);
        connect(b, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
        buttons->addWidget(b);
    };
    button(QStringLiteral("Save to book"), &BookTextStylePanel::save);
    button(QStringLiteral("Reload"), &BookTextStylePanel::reload);
    button(QStringLiteral("Defaults"), &BookTextStylePanel::reset);
    button(QStringLiteral("Export profile…"), &BookTextStylePanel::export_profile);
    button(QStringLiteral("Import profile…"), &BookTextStylePanel::import_profile);
    buttons->addSpacing(24);
    button(QStringLiteral("Auto Diagram Styles…"), &BookTextStylePanel::batch_diagram_styles);
    buttons->addStretch();
    column->addLayout(buttons);
    inline_links = new QCheckBox(QStringLiteral("Inline diagram links: use surrounding text style"));
    connect(inline_links, &QCheckBox::toggled, this, [this] { changed(); });
    column->addWidget(inline_links);

    auto *split = new QSplitter(Qt::Horizontal);
    list = new QListWidget;
    list->addItems(styles::STYLE_IDS);
    list->setMaximumWidth(list->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 12);
    split->addWidget(list);
    auto *form_host = new QWidget;
    auto *form = new QFormLayout(form_host);
    auto *family = new QComboBox;
    QStringList families = QFontDatabase::families();
    families.sort();
    families.removeDuplicates();
    family->addItems(families);
    family->setEditable(true);
    // Connected after the list is filled, since adding the first item changes the current text;
    // changed would then run collect before the other fields and the status label exist. The
    // alignment box below keeps the same order.
    connect(family, &QComboBox::currentTextChanged, this, [this] { changed(); });
    values["family"] = family;
    form->addRow(QStringLiteral("Font family"), family);
    const auto entry = [&](const QString &key, const QString &label, QWidget *beside = nullptr) {
        auto *edit = new QLineEdit;
        connect(edit, &QLineEdit::textChanged, this, [this] { changed(); });
        values[key] = edit;
        if (!beside) {
            form->addRow(label, edit);
            return;
        }
        auto *row = new QHBoxLayout;
        row->addWidget(edit);
        row->addWidget(beside);
        form->addRow(label, row);
    };
    entry(QStringLiteral("size"), QStringLiteral("Size (pt)"));
    auto *palette = new QPushButton(QStringLiteral("Palette…"));
    connect(palette, &QPushButton::clicked, this, [this] { color(); });
    entry(QStringLiteral("color"), QStringLiteral("Text color"), palette);
    auto *align = new QComboBox;
    align->addItems({"left", "center", "right"});
    connect(align, &QComboBox::currentTextChanged, this, [this] { changed(); });
    values["align"] = align;
    form->addRow(QStringLiteral("Alignment"), align);
    entry(QStringLiteral("before"), QStringLiteral("Space before"));
    entry(QStringLiteral("after"), QStringLiteral("Space after"));
    entry(QStringLiteral("indent"), QStringLiteral("Left indent"));
    // Each pair points at a member pointer, so the loop creates the box and stores it in bold,
    // italic or underline.
    for (auto [box, label] : {std::pair{&bold, "Bold"}, {&italic, "Italic"}, {&underline, "Underline"}}) {
        *box = new QCheckBox(QString::fromLatin1(label));
        connect(*box, &QCheckBox::toggled, this, [this] { changed(); });
        form->addRow(QString(), *box);
    }
    form->addRow(new QLabel(QStringLiteral("H0 / D0: independent headings\nH1–H6: section levels\nD1–D3: diagram "
                                           "heading styles\nTOC1–TOC6: contents levels")));
    split->addWidget(form_host);
    preview = new toolkit::TaggedText;
    preview->setLineWrapMode(QTextEdit::WidgetWidth);
    preview->document()->setDocumentMargin(12);
    split->addWidget(preview);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 2);
    column->addWidget(split, 1);
    status = new QLabel;
    column->addWidget(status);
    // Choosing row 0 can run select and, through it, collect, which writes to the status label, so
    // the connection waits until the widgets are built. When row 0 is already the current style,
    // select returns at once, and the load_fields call below is what fills the form.
    connect(list, &QListWidget::currentRowChanged, this, [this] { select(); });
    list->setCurrentRow(0);
    load_fields();
}

// The cast relies on values holding combo boxes and line edits and nothing else. An unknown key
// throws from at().
QString BookTextStylePanel::field(const QString &key) const {
    QWidget *widget = values.at(key);
    if (auto *combo = qobject_cast<QComboBox *>(widget)) return combo->currentText();
    return static_cast<QLineEdit *>(widget)->text();
}

// Raises the same change signals as typing, so outside load_fields a new text is collected into
// the profile. The editable family box accepts a font name that is not in its list, while the
// alignment box keeps its choice when given an unlisted text.
void BookTextStylePanel::set_field(const QString &key, const QString &text) {
    QWidget *widget = values.at(key);
    if (auto *combo = qobject_cast<QComboBox *>(widget)) combo->setCurrentText(text);
    else static_cast<QLineEdit *>(widget)->setText(text);
}

// The loading flag mutes changed while the widgets are filled one by one. Without it, setting the
// family would make collect store the new style's family together with the previous style's size
// and color under the new name.
void BookTextStylePanel::load_fields() {
    loading = true;
    inline_links->setChecked(profile.value("inline_diagram_links_as_text").toBool());
    const QVariantMap style = styles::style_record(profile, current);
    for (const QString &key : {"family", "size", "color", "align", "before", "after", "indent"})
        set_field(key, style.value(key).toString());
    bold->setChecked(style.value("bold").toBool());
    italic->setChecked(style.value("italic").toBool());
    underline->setChecked(style.value("underline").toBool());
    loading = false;
    render();
}

// Works on copies and assigns profile last, so a refused form leaves the profile as it was. With
// size "abc", to_number throws, the status line shows "could not convert string to float: 'abc'
// (size)", and the result is false.
bool BookTextStylePanel::collect() {
    try {
        // Starts from the existing record, so entries without a field in the form are carried
        // over.
        QVariantMap style = styles::style_record(profile, current);
        for (const QString &key : {"family", "color", "align"}) style[key] = field(key);
        for (const QString &key : NUMBER_FIELDS) style[key] = to_number(key, field(key));
        style["bold"] = bold->isChecked();
        style["italic"] = italic->isChecked();
        style["underline"] = underline->isChecked();
        QVariantMap copy = profile;
        QVariantMap all = copy.value("styles").toMap();
        all[current] = style;
        copy["styles"] = all;
        copy["inline_diagram_links_as_text"] = inline_links->isChecked();
        styles::validate(copy);
        profile = copy;
        return true;
    } catch (const std::exception &e) {
        status->setText(QString::fromUtf8(e.what()));
        return false;
    }
}

void BookTextStylePanel::changed() {
    if (loading) return;
    // A half-typed value ends here: the reason from collect stays in the status line and the
    // preview keeps the last valid state.
    if (!collect()) return;
    render();
    status->setText(QStringLiteral("Preview updated. Save to book to apply."));
}

void BookTextStylePanel::select() {
    QListWidgetItem *item = list->currentItem();
    if (!item || item->text() == current) return;
    // The form still shows the old style, so it is stored under the old name first. If that fails,
    // current and the form stay, and the list is moved back to match them.
    if (!collect()) {
        const QSignalBlocker quiet(list);
        list->setCurrentRow(int(styles::STYLE_IDS.indexOf(current)));
        return;
    }
    current = item->text();
    load_fields();
}

// Draws from the profile, not from the form. The chosen style gets a line of its own after the
// fixed samples, so that one missing from them, such as H4, is visible too.
void BookTextStylePanel::render() {
    preview->setReadOnly(false);
    preview->clear_content();
    styles::configure(*preview, profile);
    const std::pair<const char *, const char *> samples[] = {
        {"H1", "Розділ 1. Основи гри"},
        {"Body", "Основний текст книги. Main book text."},
        {"D1", "Діа. 1. Початкова позиція"},
        {"Note", "Примітка до діаграми."},
        {"TOC1", "Розділ 1 … 9"},
        {"TOC2", "Перший варіант … 12"},
    };
    for (const auto &[style, text] : samples)
        preview->append_text(QString::fromUtf8(text) + QStringLiteral("\n\n"),
                             {styles::style_tag(QString::fromLatin1(style))});
    preview->append_text(current + QStringLiteral(" — Приклад обраного стилю / Selected style\n\n"),
                         {styles::style_tag(current)});
    preview->setReadOnly(true);
    preview->moveCursor(QTextCursor::Start);
}

void BookTextStylePanel::color() {
    const std::optional<QColor> chosen = toolkit::dialogs().ask_color(this, QStringLiteral("Text color"),
                                                                      QColor(field(QStringLiteral("color"))));
    // A cancelled dialog changes nothing. A chosen color is written as "#rrggbb", for example
    // "#ff0000" for pure red, and set_field passes it on through changed.
    if (chosen) set_field(QStringLiteral("color"), chosen->name());
}

void BookTextStylePanel::show_failure(const std::exception &e) {
    toolkit::dialogs().show_error(this, BOOK_LAYOUT, QString::fromUtf8(e.what()));
}

void BookTextStylePanel::save() {
    if (!collect()) return;
    try {
        // The panel takes over the profile the store returns, so a later save builds on it. If the
        // store throws, the assignment is skipped and the edits remain in the panel.
        profile = book_text_style_store::save(viewer_.book_id.value_or(0), profile);
        // The open text window lays its page out again in the styles just stored.
        if (viewer_.refresh_text_window) viewer_.refresh_text_window();
        status->setText(QStringLiteral("Styles saved with this book. Text content was preserved."));
    } catch (const std::exception &e) {
        show_failure(e);
    }
}

void BookTextStylePanel::reload() {
    try {
        // Unsaved edits are dropped without a question, but not before the load has succeeded; a
        // failed load leaves profile and form alone.
        profile = book_text_style_store::load(viewer_.book_id.value_or(0));
        load_fields();
        status->setText(QStringLiteral("Saved styles loaded."));
    } catch (const std::exception &e) {
        show_failure(e);
    }
}

void BookTextStylePanel::reset() {
    // The revision belongs to the stored profile the panel started from, not to the style values.
    // Carrying it over, say 7 before and 7 after, lets the check on save still compare against
    // that starting point.
    const qint64 revision = styles::profile_revision(profile);
    profile = styles::defaults();
    profile[styles::REVISION_KEY] = revision;
    load_fields();
    status->setText(QStringLiteral("Default preview. Save to apply."));
}

void BookTextStylePanel::export_profile() {
    if (!collect()) return;
    const QString path = toolkit::dialogs().ask_save_file(
        this, {QStringLiteral("Export profile"), PROFILE_FILES, QString(), QString(), QStringLiteral(".json")});
    if (path.isEmpty()) return;
    QVariantMap plain = profile;
    // The revision refers to this book's stored profile, so it stays out of the file; the panel's
    // own profile keeps it.
    plain.remove(styles::REVISION_KEY);
    try {
        core::write_json_file(path, QJsonObject::fromVariantMap(plain));
    } catch (const std::exception &e) {
        status->setText(QString::fromUtf8(e.what()));
    }
}

void BookTextStylePanel::import_profile() {
    const QString path = toolkit::dialogs().ask_open_file(
        this, {QStringLiteral("Import profile"), PROFILE_FILES, {}, {}, {}});
    if (path.isEmpty()) return;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) throw core::OSError(file.errorString());
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            throw core::ValueError("Style profile is not a JSON object: " + error.errorString());
        QVariantMap imported = document.object().toVariantMap();
        // A revision in the file is discarded and the panel's own is set after validation: a file
        // carrying 3, imported into a panel at 7, gives 7. Reading, parsing and validation come
        // before profile is assigned, so a refused file leaves the panel's profile unchanged.
        imported.remove(styles::REVISION_KEY);
        styles::validate(imported);
        imported[styles::REVISION_KEY] = styles::profile_revision(profile);
        profile = imported;
        load_fields();
        status->setText(QStringLiteral("Imported preview. Save to apply to this book."));
    } catch (const std::exception &e) {
        show_failure(e);
    }
}

void BookTextStylePanel::batch_diagram_styles() {
    try {
        if (!viewer_.open_diagram_style_batch)
            throw core::NotImplementedError(QStringLiteral("This step is not built yet."));
        viewer_.open_diagram_style_batch(this, viewer_);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Auto Diagram Styles"), QString::fromUtf8(e.what()));
    }
}

} // namespace eklo::book::generator
