/*
 * Offers model lists that show labels while the bound variable receives identifiers. Both
 * selectors fill an editable list, set its first text from the variable, and from then on write
 * the variable whenever the text changes. ModelSelector also shows a hint for the current text and
 * sets the endpoint when a preset is picked.
 */
#include "eklo_book/editor/translator/translator_model_selectors.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>

namespace eklo::book::translator {

namespace {

QComboBox *editable_list(QWidget *parent, const QStringList &labels) {
    auto *combo = new QComboBox(parent);
    combo->setEditable(true);
    // Typed text must not become a list item, since the activated handler compares item indexes
    // with MODELS().
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(labels);
    combo->setMinimumWidth(QFontMetrics(combo->font()).averageCharWidth() * 55);
    combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return combo;
}

} // namespace

ModelSelector::ModelSelector(QWidget *parent, toolkit::StringVar variable, toolkit::StringVar endpoint)
    : QFrame(parent), variable_(std::move(variable)), endpoint_(std::move(endpoint)) {
    QStringList labels;
    for (const ModelPreset &p : MODELS()) labels << p.label;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    combo_ = editable_list(this, labels);
    hint_ = new QLabel(this);
    hint_->setWordWrap(true);
    hint_->setMaximumWidth(460);
    hint_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(combo_);
    layout->addWidget(hint_);
    combo_->setEditText(preset_text(variable_.get()));
    connect(combo_, &QComboBox::editTextChanged, this, &ModelSelector::text_changed);
    // activated reports the user's choice of an item and not text set by the program, so filling
    // in the first text leaves the endpoint alone.
    connect(combo_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < MODELS().size()) endpoint_.set(OPENROUTER_URL());
    });
    // The first text was set before the signal was connected, so the hint and the variable are
    // brought up to date by hand.
    text_changed(combo_->currentText());
}

void ModelSelector::text_changed(const QString &text) {
    variable_.set(model_id(text));
    hint_->setText(preset_hint(text));
}

void ModelSelector::use_openrouter() {
    endpoint_.set(OPENROUTER_URL());
    // Changing the text runs text_changed, which stores the identifier and updates the hint.
    if (variable_.get().trimmed().isEmpty()) combo_->setEditText(MODELS().first().label);
}

CodexModelSelector::CodexModelSelector(QWidget *parent, toolkit::StringVar variable, const ModelChoices &models)
    : QFrame(parent), variable_(std::move(variable)), models_(models) {
    QStringList labels;
    for (const auto &[id, label] : models_) labels << label;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    combo_ = editable_list(this, labels);
    layout->addWidget(combo_);
    combo_->setEditText(choice_text(models_, variable_.get()));
    connect(combo_, &QComboBox::editTextChanged, this,
            [this](const QString &text) { variable_.set(choice_id(models_, text)); });
    variable_.set(choice_id(models_, combo_->currentText()));
}

} // namespace eklo::book::translator
