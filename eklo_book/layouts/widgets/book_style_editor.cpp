/*
 * Edits named text styles in a table with one row per style. The constructor merges base and
 * override fields over built-in defaults and loads them into widgets, which hold the edited state
 * from then on. Use Styles reads the rows back through checked_book_style, hands the collected
 * object to the accept callback and closes the window; Cancel closes it without calling back. A
 * core error on that way is shown in a dialog and leaves the window open. The functions for names,
 * fields and checks need no window.
 */
#include "eklo_book/layouts/widgets/book_style_editor.h"

#include "eklo_book/layouts/layout_model.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace eklo::book::layouts {

// The choices of each family box; a style with another family gets that one added to its own box
// only.
const QStringList FONT_FAMILIES = {QStringLiteral("Arial"), QStringLiteral("Times New Roman"),
                                   QStringLiteral("Georgia"), QStringLiteral("Calibri"), QStringLiteral("Segoe UI")};
// These come first in the table and have a row even when neither base nor overrides mention them.
const QStringList DEFAULT_STYLE_NAMES = {QStringLiteral("body"), QStringLiteral("h1"), QStringLiteral("h2"),
                                         QStringLiteral("h3"), QStringLiteral("caption")};

namespace {

const QString ERROR_TITLE = QStringLiteral("Book Styles");

// Reads with a point as decimal separator whatever the system locale, which matches the text
// QString::number makes in use_styles. Outer spaces are ignored, empty text throws, and the
// message quotes the text untrimmed.
double number_of(const QString &text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok) throw core::ValueError(QStringLiteral("could not convert string to float: '%1'").arg(text));
    return value;
}

} // namespace

// Keeps the order of first appearance. Base names body and quote with override names quote and
// note give body, h1, h2, h3, caption, quote, note.
QStringList book_style_names(const QStringList &base_names, const QStringList &override_names) {
    QStringList names = DEFAULT_STYLE_NAMES;
    for (const QStringList &list : {base_names, override_names})
        for (const QString &name : list)
            if (!names.contains(name)) names << name;
    return names;
}

// Merges field by field: a base of size 10 and bold with an override of size 12 gives size 12 and
// still bold.
QJsonObject book_style_fields(const QString &name, const QJsonObject &base, const QJsonObject &override_style) {
    QJsonObject merged = base;
    for (auto it = override_style.begin(); it != override_style.end(); ++it) merged[it.key()] = it.value();
    // The fallback is applied after the merge, so a null in the override hides the base's value
    // and leads to the default, not back to the base.
    auto value = [&](const char *key, const QJsonValue &fallback) {
        const QJsonValue v = merged.value(QLatin1String(key));
        return v.isUndefined() || v.isNull() ? fallback : v;
    };
    // Without a stored value, bold follows the first letter of the name: "h1" is bold, "caption"
    // is not. The resulting object has a value for each field the table shows.
    return QJsonObject{{QStringLiteral("font_family"), json_text(value("font_family", QStringLiteral("Arial")))},
                       {QStringLiteral("size_pt"), json_real(value("size_pt", 8.0))},
                       {QStringLiteral("bold"), value("bold", name.startsWith(QLatin1Char('h'))).toVariant().toBool()},
                       {QStringLiteral("line_spacing"), json_real(value("line_spacing", 1.15))},
                       {QStringLiteral("text_color"), json_text(value("text_color", QStringLiteral("#1f1f1f")))}};
}

// Stops at the first value that fails and throws, so a returned object has passed the checks on
// size, spacing and color. The family is taken as it is.
QJsonObject checked_book_style(const QString &name, const QString &family, const QString &size, bool bold,
                               const QString &spacing, const QString &color) {
    const double size_pt = number_of(size);
    // Both limits are themselves allowed, and they equal the range of the size box; the spacing
    // limits below pair with the spacing box in the same way. Change them together.
    if (size_pt < 4 || size_pt > 72) throw core::ValueError(QStringLiteral("Invalid font size for %1").arg(name));
    const double line_spacing = number_of(spacing);
    if (line_spacing < 0.7 || line_spacing > 3.0)
        throw core::ValueError(QStringLiteral("Invalid line spacing for %1").arg(name));
    const QString text_color = color.trimmed();
    // Seven characters with the sign: "#1f1f1f" passes, while "#fff" and "1f1f1f" do not.
    if (text_color.size() != 7 || !text_color.startsWith(QLatin1Char('#')))
        throw core::ValueError(QStringLiteral("Text color for %1 must be #RRGGBB").arg(name));
    bool hex = false;
    text_color.mid(1).toUInt(&hex, 16);
    // The number parser accepts a leading plus, so "+1f1f1" would pass as six characters; signs
    // are therefore refused separately.
    if (!hex || text_color.mid(1).contains(QLatin1Char('-')) || text_color.mid(1).contains(QLatin1Char('+')))
        throw core::ValueError(QStringLiteral("invalid literal for int() with base 16: '%1'").arg(text_color.mid(1)));
    return QJsonObject{{QStringLiteral("font_family"), family},
                       {QStringLiteral("size_pt"), size_pt},
                       {QStringLiteral("bold"), bold},
                       {QStringLiteral("line_spacing"), line_spacing},
                       {QStringLiteral("text_color"), text_color}};
}

BookStyleEditor::BookStyleEditor(QWidget *parent, std::vector<std::pair<QString, QJsonObject>> base,
                                 std::vector<std::pair<QString, QJsonObject>> overrides, AcceptStyles on_accept)
    : toolkit::TopWindow(parent), on_accept_(std::move(on_accept)) {
    setWindowTitle(QStringLiteral("Book Typography and Styles"));
    resize(820, 430);
    set_min_size(720, 360);
    QStringList base_names, override_names;
    for (const auto &[name, fields] : base) base_names << name;
    for (const auto &[name, fields] : overrides) override_names << name;
    // The first entry with the name wins. An unknown name gives an empty object, which adds
    // nothing to the merge, so a style found in neither list shows the defaults.
    auto find = [](const std::vector<std::pair<QString, QJsonObject>> &styles, const QString &name) {
        for (const auto &[n, fields] : styles)
            if (n == name) return fields;
        return QJsonObject();
    };

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *scroll = new QScrollArea(central);
    scroll->setWidgetResizable(true);
    auto *table = new QWidget(scroll);
    auto *grid = new QGridLayout(table);
    QFont header_font;
    header_font.setPointSize(9);
    header_font.setBold(true);
    const QStringList headers = {QStringLiteral("Style"), QStringLiteral("Font family"),  QStringLiteral("Size, pt"),
                                 QStringLiteral("Bold"),  QStringLiteral("Line spacing"), QStringLiteral("Text color")};
    for (int c = 0; c < headers.size(); ++c) {
        auto *label = new QLabel(headers[c], table);
        label->setFont(header_font);
        grid->addWidget(label, 0, c);
    }
    // Row 0 holds the headers.
    int r = 1;
    for (const QString &name : book_style_names(base_names, override_names)) {
        const QJsonObject fields = book_style_fields(name, find(base, name), find(overrides, name));
        // The widgets belong to table through their parent, so Row only borrows the pointers and
        // deletes nothing.
        Row row{name,
                new QComboBox(table),
                new QDoubleSpinBox(table),
                new QCheckBox(table),
                new QDoubleSpinBox(table),
                new QLineEdit(table),
                new QPushButton(QStringLiteral("..."), table)};
        row.family->addItems(FONT_FAMILIES);
        const QString family = fields.value(QStringLiteral("font_family")).toString();
        if (!FONT_FAMILIES.contains(family)) row.family->addItem(family); // shown, kept unless another is picked
        // The box is not editable, so setCurrentText selects only an item that is already listed;
        // the family has to be added first.
        row.family->setCurrentText(family);
        // The range is set before the value because setValue clamps to it: a stored size of 2
        // shows as 4, and one of 100 as 72. That clamped number is what Use Styles hands over,
        // even if the row was not touched.
        row.size->setRange(4, 72);
        row.size->setSingleStep(0.5);
        row.size->setDecimals(2);
        row.size->setValue(fields.value(QStringLiteral("size_pt")).toDouble());
        row.bold->setChecked(fields.value(QStringLiteral("bold")).toBool());
        row.spacing->setRange(0.7, 3.0);
        row.spacing->setSingleStep(0.05);
        row.spacing->setDecimals(2);
        row.spacing->setValue(fields.value(QStringLiteral("line_spacing")).toDouble());
        row.color->setText(fields.value(QStringLiteral("text_color")).toString());
        row.color->setMaximumWidth(toolkit::width_in_chars(row.color->font(), 10) + 12);
        grid->addWidget(new QLabel(name, table), r, 0);
        grid->addWidget(row.family, r, 1);
        grid->addWidget(row.size, r, 2);
        grid->addWidget(row.bold, r, 3);
        grid->addWidget(row.spacing, r, 4);
        auto *color_cell = new QHBoxLayout;
        color_cell->addWidget(row.color);
        color_cell->addWidget(row.choose);
        grid->addLayout(color_cell, r, 5);
        // Captures the name rather than a reference to the row, because rows_ may move its
        // elements as it grows.
        connect(row.choose, &QPushButton::clicked, this, [this, name] { choose_color(name); });
        rows_.push_back(row);
        ++r;
    }
    // r is now one past the last style, row 6 for five styles; this empty row takes the spare
    // height and keeps the others together at the top.
    grid->setRowStretch(r, 1);
    scroll->setWidget(table);
    layout->addWidget(scroll, 1);
    auto *footer = new QHBoxLayout;
    footer->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), central);
    use_ = new QPushButton(QStringLiteral("Use Styles"), central);
    footer->addWidget(cancel_);
    footer->addWidget(use_);
    layout->addLayout(footer);
    setCentralWidget(central);
    connect(cancel_, &QPushButton::clicked, this, [this] { destroy_window(); });
    connect(use_, &QPushButton::clicked, this, &BookStyleEditor::use_styles);
}

// Searches by name and throws for an unknown one instead of returning a null row, so callers can
// use the reference at once.
const BookStyleEditor::Row &BookStyleEditor::row(const QString &name) const {
    for (const Row &r : rows_)
        if (r.name == name) return r;
    throw core::KeyError(name);
}

void BookStyleEditor::choose_color(const QString &name) {
    const Row &r = row(name);
    // Text that is no color yet gives an invalid QColor as the starting color. No choice leaves
    // the field unchanged.
    const std::optional<QColor> chosen = toolkit::dialogs().ask_color(this, QStringLiteral("Text color"),
                                                                      QColor(r.color->text().trimmed()));
    // name() gives "#rrggbb" without alpha, the seven-character form that checked_book_style asks
    // for.
    if (chosen) r.color->setText(chosen->name());
}

// Collects all rows before calling back, so one bad row means that the callback gets nothing. The
// object carries each style in the table, unchanged ones included, with defaults filled in.
void BookStyleEditor::use_styles() {
    QJsonObject styles;
    try {
        for (const Row &r : rows_)
            styles[r.name] = checked_book_style(r.name, r.family->currentText(), QString::number(r.size->value()),
                                                r.bold->isChecked(), QString::number(r.spacing->value()),
                                                r.color->text());
        // Inside the try block so that a core::Error from the callback is also shown and the
        // window stays open with the entries. The callback may be empty.
        if (on_accept_) on_accept_(styles);
    } catch (const core::Error &e) {
        toolkit::dialogs().show_error(this, ERROR_TITLE, e.message());
        return;
    }
    destroy_window();
}

BookStyleEditor *show_book_style_editor(QWidget *parent, const std::vector<std::pair<QString, QJsonObject>> &base,
                                        const std::vector<std::pair<QString, QJsonObject>> &overrides,
                                        BookStyleEditor::AcceptStyles on_accept) {
    // The constructor takes both lists by value, so the editor works on copies and the caller's
    // lists may go away afterwards.
    auto *editor = new BookStyleEditor(parent, base, overrides, std::move(on_accept));
    editor->show_modal();
    return editor;
}

} // namespace eklo::book::layouts
