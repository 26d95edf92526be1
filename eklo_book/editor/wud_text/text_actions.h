#pragma once
// The generator window's text actions over the window-free text road: "Extract Text from PDF"
// (the range extracted, styled and opened in the text file editor) and the regular "Insert Text
// into Book Pages" (the cleaned file written into the book in one transaction).
#include "eklo_book/generator/wud_book_generator_window.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace eklo::book::editor::wud_text {

// The "tmp" work folder of the book tools.
QString work_folder();

// "Diagram profile — review links": the references the profile linking could not place.
toolkit::TopWindow *show_diagram_profile_issues(QWidget *owner, const QStringList &issues);

// Fills the viewer's operations of the two actions; `password` gives the editor's PDF password.
void install_text_actions(generator::GeneratorViewer &viewer, std::function<QString()> password);

void extract_text_from_pdf(generator::WUDBookGeneratorWindow &window, const QString &password);
void insert_extra_text_pages(generator::WUDBookGeneratorWindow &window, const QString &password);
// The main-text insertion by the older import rules (labels, series, book 34).
void insert_main_text_pages(generator::WUDBookGeneratorWindow &window, const QString &password);

} // namespace eklo::book::editor::wud_text
