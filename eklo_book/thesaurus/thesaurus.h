#pragma once
// The six-language thesaurus window. For now the stand-in window of a tool not built yet.
#include "eklo_book/editor/viewer/stand_in_window.h"

namespace eklo::book {

class SixLanguageThesaurusDialog : public StandInToolWindow {
    Q_OBJECT
public:
    explicit SixLanguageThesaurusDialog(QWidget *master)
        : StandInToolWindow(master, QStringLiteral("Six-Language Thesaurus")) {}
};

} // namespace eklo::book
