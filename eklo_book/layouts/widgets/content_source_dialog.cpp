/*
 * Lets the user edit one content source as a form whose fields depend on the chosen source type.
 * The type box drives build_form(), which asks content_source_form() for the fields and fills them
 * from source_, the mapping given at opening. fields_ ties each key to its live widget, and
 * apply_source() reads the texts back through it. built_content_source() turns them into the new
 * mapping, which goes to the callback before the window closes. source_ is not written back while
 * editing, so changing the type drops typed text and refills from the opening values.
 */
#include "eklo_book/layouts/widgets/content_source_dialog.h"

#include "eklo_book/layouts/widgets/rule_and_source_forms.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book::layouts {

ContentSourceDialog::ContentSourceDialog(QWidget *parent, QJsonObject source, AcceptSource on_accept)
    : toolkit::TopWindow(parent), source_(std::move(source)), on_accept_(std::move(on_accept)) {
    setWindowTitle(QStringLiteral("Configure Content Source"));
    resize(650, 570);
    set_min_size(560, 470);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Source type:"), central));
    types_ = new QComboBox(central);
    types_->setEditable(false);
    types_->addItems(SOURCE_TYPES);
    QString own = source_.value(QStringLiteral("type")).toString();
    if (own.isEmpty()) own = QStringLiteral("inline");
    // A read-only box ignores setCurrentText() for text it does not list, so an unlisted type is
    // added first and stays selected.
    if (!SOURCE_TYPES.contains(own)) types_->addItem(own);
    types_->setCurrentText(own);
    types_->setMinimumWidth(toolkit::width_in_chars(types_->font(), 28));
    top->addWidget(types_);
    top->addStretch(1);
    layout->addLayout(top);
    form_holder_ = new QVBoxLayout;
    layout->addLayout(form_holder_, 1);
    auto *footer = new QHBoxLayout;
    apply_ = new QPushButton(QStringLiteral("Apply Source"), central);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), central);
    footer->addStretch(1);
    footer->addWidget(apply_);
    footer->addWidget(cancel_);
    layout->addLayout(footer);
    setCentralWidget(central);

    // The first form is built before the signal is connected, so the setCurrentText() above does
    // not build one too.
    build_form();
    connect(types_, &QComboBox::currentTextChanged, this, [this] { build_form(); });
    connect(apply_, &QPushButton::clicked, this, &ContentSourceDialog::apply_source);
    connect(cancel_, &QPushButton::clicked, this, [this] { destroy_window(); });
}

void ContentSourceDialog::build_form() {
    // This can run inside the type box's signal, so the old form is deleted later from the event
    // loop. Hiding it keeps it from showing beside the new one until then.
    if (form_) {
        form_->hide();
        form_->deleteLater();
    }
    // These pointers belong to the form being deleted and must go with it.
    fields_.clear();
    form_ = new QWidget(centralWidget());
    auto *outer = new QVBoxLayout(form_);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *rows = new QFormLayout;
    const SourceForm form = content_source_form(types_->currentText());
    for (const SourceField &field : form.fields) {
        const QString text = source_field_text(source_, field);
        QWidget *widget = nullptr;
        if (field.text_lines > 0) {
            auto *area = new QPlainTextEdit(form_);
            area->setPlainText(text);
            // Line height times the wanted lines plus 12 pixels: 4 lines of 16 pixels give 76.
            area->setFixedHeight(QFontMetrics(area->font()).lineSpacing() * field.text_lines + 12);
            widget = area;
        } else {
            widget = new QLineEdit(text, form_);
        }
        widget->setObjectName(field.key);
        rows->addRow(field.label, widget);
        fields_.emplace_back(field.key, widget);
    }
    outer->addLayout(rows);
    // The previous label was a child of the old form, so a type without a note must leave null
    // here.
    note_ = nullptr;
    if (!form.note.isEmpty()) {
        note_ = new QLabel(form.note, form_);
        note_->setWordWrap(true);
        outer->addWidget(note_);
    }
    outer->addStretch(1);
    form_holder_->addWidget(form_);
}

QWidget *ContentSourceDialog::field(const QString &key) const {
    for (const auto &[field_key, widget] : fields_)
        if (field_key == key) return widget;
    return nullptr;
}

// An unknown key yields an empty string, because qobject_cast passes the null from field() on as
// null.
QString ContentSourceDialog::field_text(const QString &key) const {
    QWidget *widget = field(key);
    if (auto *line = qobject_cast<QLineEdit *>(widget)) return line->text();
    if (auto *area = qobject_cast<QPlainTextEdit *>(widget)) return area->toPlainText();
    return {};
}

void ContentSourceDialog::choose_type(const QString &type) { types_->setCurrentText(type); }

// Building the source and running the callback share one try block, so an exception from either
// shows an error and leaves the form open with its texts.
void ContentSourceDialog::apply_source() {
    std::vector<std::pair<QString, QString>> texts;
    for (const auto &[key, widget] : fields_) texts.emplace_back(key, field_text(key));
    try {
        const QJsonObject result = built_content_source(types_->currentText(), texts);
        if (on_accept_) on_accept_(result);
    } catch (const core::Error &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Content Source"), e.message());
        return;
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Content Source"), QString::fromUtf8(e.what()));
        return;
    }
    destroy_window();
}

ContentSourceDialog *show_content_source_dialog(QWidget *parent, const QJsonObject &source,
                                                ContentSourceDialog::AcceptSource on_accept) {
    auto *dialog = new ContentSourceDialog(parent, source, std::move(on_accept));
    dialog->show_modal();
    return dialog;
}

} // namespace eklo::book::layouts
