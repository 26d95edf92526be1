#pragma once
// The windows of "Generate Text Markups": the settings, the pasted answers and the generated text.
// For now each is the stand-in window of a tool not built yet.
#include "eklo_book/editor/viewer/stand_in_window.h"

namespace eklo::book {

class GenerateTextMarkupsDialog : public StandInToolWindow {
    Q_OBJECT
public:
    explicit GenerateTextMarkupsDialog(QWidget *master)
        : StandInToolWindow(master, QStringLiteral("Generate Text Markups")) {}
};

class AnswerMergeDialog : public StandInToolWindow {
    Q_OBJECT
public:
    explicit AnswerMergeDialog(QWidget *master) : StandInToolWindow(master, QStringLiteral("Merge Answers")) {}
};

class TextMarkupEditorWindow : public StandInToolWindow {
    Q_OBJECT
public:
    explicit TextMarkupEditorWindow(QWidget *master)
        : StandInToolWindow(master, QStringLiteral("Text Markup Editor")) {}
};

} // namespace eklo::book
