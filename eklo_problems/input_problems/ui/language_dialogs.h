#pragma once
// The two language dialogs of the problem editor: every enabled language's title and comment of
// one node at once, and the choice of the languages that get buttons.
#include "eklo_problems/input_problems/language_texts.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace eklo::problems::input {

// Centred on the owner: left = owner left + (owner width - width) / 2, top likewise.
void centre_on_owner(QWidget *dialog, const QWidget *owner, int width, int height);

// "Edit All Languages": one frame per language with its own title and comment (never the mirror).
class EditAllLanguagesDialog : public QDialog {
    Q_OBJECT

public:
    EditAllLanguagesDialog(QWidget *owner, const QList<LanguageEdit> &texts);
    // The fields as they stand, in the languages' order.
    QList<LanguageEdit> edits() const;
    // "Clear All": asks, then empties every field (nothing is stored until OK).
    void clear_all();

    QList<QLineEdit *> titles;
    QList<QPlainTextEdit *> comments;
    QPushButton *ok_button = nullptr, *cancel_button = nullptr, *clear_button = nullptr;

private:
    QStringList codes_;
};

// "Language Settings": a box per language, in the fixed order.
class LanguageSettingsDialog : public QDialog {
    Q_OBJECT

public:
    LanguageSettingsDialog(QWidget *owner, const QStringList &enabled);
    // The ticked codes in the fixed order.
    QStringList chosen() const;
    // "Apply": refused with a warning while no box is ticked.
    void apply();

    QList<QCheckBox *> boxes; // in the order of editor_languages()
    QPushButton *apply_button = nullptr, *cancel_button = nullptr;
};

// "Select Language for Export": one radio button per offered language, the first chosen.
class ExportLanguageDialog : public QDialog {
    Q_OBJECT

public:
    ExportLanguageDialog(QWidget *owner, const QStringList &languages);
    QString chosen() const;

    QList<QRadioButton *> choices;
    QPushButton *export_button = nullptr, *cancel_button = nullptr;

private:
    QStringList codes_;
};

} // namespace eklo::problems::input
