/*
 * Shows one card in a modal window as a grid: a row per language with its term and synonyms, then
 * the note. Nothing here writes to the card. The window lives on the stack for the length of
 * exec(), and the definitions windows opened from it are its children, so those still open are
 * destroyed with it.
 */
#include "eklo_book/thesaurus/thesaurus.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace eklo::book::thesaurus {

namespace {

// The width cap makes long terms and notes wrap instead of stretching the window.
QLabel *wrapped(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setMaximumWidth(560);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

void show_term_card(QWidget *parent, const ThesaurusEntry &entry, const OpenDefinitionSource &open_source) {
    // Null when no parent was given; the activation after exec() is then skipped.
    QPointer<QWidget> owner(parent);
    QDialog view(parent);
    view.setObjectName(QStringLiteral("term_card"));
    view.setWindowTitle(QStringLiteral("Карточка термина"));
    view.setModal(true);
    auto *layout = new QVBoxLayout(&view);
    auto *grid = new QGridLayout;
    int row = 0;
    for (const auto &[code, label] : LANGUAGES()) {
        const QString term = term_of(entry.terms, code);
        QString text = term.isEmpty() ? QStringLiteral("—") : term;
        // Synonyms go into the term's own cell, so a language with synonyms but no term shows the
        // dash with the synonyms below it.
        for (const auto &[alias_code, list] : entry.aliases)
            if (alias_code == code && !list.isEmpty())
                text += QStringLiteral("\nСинонимы: ") + list.join(QStringLiteral(", "));
        grid->addWidget(new QLabel(label, &view), row, 0, Qt::AlignTop);
        grid->addWidget(wrapped(text, &view), row, 1);
        ++row;
    }
    grid->addWidget(new QLabel(QStringLiteral("Примечание"), &view), row, 0, Qt::AlignTop);
    grid->addWidget(wrapped(entry.note.isEmpty() ? QStringLiteral("—") : entry.note, &view), row, 1);
    layout->addLayout(grid);
    auto *buttons = new QHBoxLayout;
    auto *definitions = new QPushButton(QStringLiteral("Definitions / Sources…"), &view);
    auto *close = new QPushButton(QStringLiteral("Закрыть"), &view);
    buttons->addWidget(definitions);
    buttons->addStretch(1);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    QObject::connect(close, &QPushButton::clicked, &view, &QDialog::accept);
    const QJsonObject card_definitions = entry.definitions;
    QObject::connect(definitions, &QPushButton::clicked, &view, [&view, card_definitions, open_source] {
        // Read-only and not waited for: the card view stays usable beside it.
        auto *window = new DefinitionsDialog(&view, card_definitions, true, open_source);
        window->setAttribute(Qt::WA_DeleteOnClose);
        // The DefinitionsDialog constructor makes itself modal, so this must be undone before
        // show().
        window->setModal(false);
        window->show();
    });
    view.exec();
    if (owner) owner->activateWindow();
}

} // namespace eklo::book::thesaurus
