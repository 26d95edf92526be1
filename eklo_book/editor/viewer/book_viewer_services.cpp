/*
 * Builds one shared table of functions through which viewer tools reach text checks, SGF markup
 * and windows from other packages. The table is filled on the first call of book_viewer_services
 * and handed out as a const reference afterwards. The window entries are factories: nothing is
 * opened until one is called, and each call creates a new widget with the given master.
 */
#include "eklo_book/editor/viewer/book_viewer_services.h"

#include "eklo_book/editor/core/book_viewer_tables.h"
#include "eklo_book/editor/slots/mav_life_death_import_window.h"
#include "eklo_book/editor/viewer/markup_dialogs.h"
#include "eklo_book/editor/viewer/markup_editor.h"
#include "eklo_book/generator/update_book_pages_dialog.h"
#include "eklo_book/text/spellcheck.h"
#include "eklo_book/thesaurus/thesaurus.h"
#include "eklo_core/toolkit/settings_owner.h"
#include "eklo_recognition/markup_utils.h"
#include "eklo_shared/go/sgf_codec.h"
#include "eklo_shared/vision/hough_lines.h"

#include <QPoint>

#include <opencv2/core.hpp>

namespace eklo::book {

namespace {

// Adapts the grid coordinates to the SGF codec, so that sgf_markup_properties can take it as its
// point formatter.
QString sgf_point(int x, int y) { return go::sgf::point_text(go::Point{x, y}); }

} // namespace

const BookViewerServices &book_viewer_services() {
    static const BookViewerServices services = [] {
        BookViewerServices s;
        // An empty edge image has no lines; the call shows the line finder is there.
        s.has_hough_lines_p = shared::hough_lines_p(cv::Mat::zeros(8, 8, CV_8UC1), 1, CV_PI / 180, 1).empty();
        s.sgf_markup_properties = [](const QList<QPair<QPoint, QString>> &marks) {
            recognition::PointTexts points;
            // The marks are keyed by point, so if a point occurs twice in the list, the later mark
            // replaces the earlier one.
            for (const auto &[point, mark] : marks) points[recognition::GridPoint{point.x(), point.y()}] = mark;
            return recognition::sgf_markup_properties(points, &sgf_point);
        };
        s.is_known_word = [](const QString &word) { return is_known_word(word); };
        s.generate_text_markups_dialog = [](QWidget *m) -> QWidget * { return new GenerateTextMarkupsDialog(m); };
        s.text_markup_editor_window = [](QWidget *m) -> QWidget * {
            return new TextMarkupEditorWindow(m, QString(), QVariantMap());
        };
        s.answer_board_area_dialog = [](QWidget *m) -> QWidget * {
            return new AnswerBoardAreaDialog(m, QString::fromLatin1(PLACEHOLDER_SGF), 1, QStringLiteral("corner"), 8,
                                             8);
        };
        s.update_book_pages_dialog = [](QWidget *m) -> QWidget * { return new UpdateBookPagesDialog(m); };
        s.life_death_import_preview = [](QWidget *m, std::optional<qint64> id) -> QWidget * {
            return new editor::mav_life_death::MavLifeDeathDiagramImportPreviewDialog(m, id);
        };
        s.six_language_thesaurus_dialog = [](QWidget *m) -> QWidget * {
            // Without a settings map for the master, the geometry stays empty. The callback saves
            // under the same key that is read here, so a stored geometry is found the next time.
            // It captures m as a plain pointer, so the master must still exist when the callback
            // runs.
            const QVariantMap *settings = toolkit::owner_settings_map(m);
            const QString geometry = settings
                                         ? settings->value(QStringLiteral("six_language_thesaurus_geometry")).toString()
                                         : QString();
            return new SixLanguageThesaurusDialog(m, thesaurus::thesaurus_path(), geometry, [m](const QString &value) {
                toolkit::save_to_owners(m, {{QStringLiteral("six_language_thesaurus_geometry"), value}});
            });
        };
        return s;
    }();
    return services;
}

} // namespace eklo::book
