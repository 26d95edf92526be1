#pragma once
// What the book viewer module cannot load without: the functions and windows of other packages that
// its tools call. Linking them here keeps a build without one of them from producing an editor.
#include "eklo_book/generator/pipeline/dgr_converter.h"

#include <QList>
#include <QPair>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace eklo::book {

struct BookViewerServices {
    // The shared image tools' probabilistic line finder (detection and recognition).
    bool has_hough_lines_p = false;
    // SGF markup properties of the recognition package: a mark map to "TR[..]SQ[..]" text.
    std::function<QString(const QList<QPair<QPoint, QString>> &marks)> sgf_markup_properties;
    std::function<bool(const QString &word)> is_known_word;
    DGRBatchConverter dgr_converter;
    std::function<QWidget *(QWidget *master)> generate_text_markups_dialog;
    std::function<QWidget *(QWidget *master)> text_markup_editor_window;
    std::function<QWidget *(QWidget *master)> answer_board_area_dialog;
    std::function<QWidget *(QWidget *master)> update_book_pages_dialog;
    std::function<QWidget *(QWidget *master, std::optional<qint64> book_id)> life_death_import_preview;
    std::function<QWidget *(QWidget *master)> six_language_thesaurus_dialog;
};

const BookViewerServices &book_viewer_services();

} // namespace eklo::book
