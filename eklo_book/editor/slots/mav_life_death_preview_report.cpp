// The dry run of the life-and-death import: which files and headings each form would use.
#include "eklo_book/editor/slots/mav_life_death_diagram_import.h"

#include <QFileInfo>

#include <set>

namespace eklo::book::editor::mav_life_death {

namespace {

// Pads both numbers to two digits: part 1, form 7 becomes "P01 F07". A three-digit number is kept
// whole.
QString key_text(const FormKey &key) {
    return QStringLiteral("P%1 F%2").arg(key.first, 2, 10, QLatin1Char('0')).arg(key.second, 2, 10, QLatin1Char('0'));
}

QString joined_numbers(const QList<int> &numbers, const QString &separator) {
    QStringList items;
    for (const int n : numbers) items << QString::number(n);
    return items.join(separator);
}

} // namespace

// Joins two independent scans by form key, the files of the folder and the headings of the pages,
// and writes one entry per form. The folder is scanned before the pages are loaded, so a missing
// folder throws before any page is read. Nothing is caught here; the caller shows the error.
QString build_preview_report(const ImportRequest &request) {
    const QString folder = request.dgr_folder.isEmpty() ? default_dgr_folder() : request.dgr_folder;
    const FolderScan folder_scan = scan_dgr_folder(folder);
    const QList<PageText> pages = load_book_pages(request.book_id, request.language, request.open_connection);
    const FormScan form_scan = scan_forms_from_pages(pages, request.regular_start_page);
    const IndexScan index = scan_index_pages(pages, request.index_start_page, request.index_end_page);
    const QString rule(52, u'=');
    const QString thin(52, u'-');

    QStringList lines{QStringLiteral("Mav Life & Death Vol.1 Diagram Import Preview"),
                      rule,
                      QStringLiteral("Book ID: %1").arg(request.book_id),
                      QStringLiteral("Language: %1").arg(request.language),
                      QStringLiteral("DGR folder: %1").arg(folder),
                      QStringLiteral("DB pages loaded: %1").arg(pages.size()),
                      QStringLiteral("Text forms detected: %1").arg(form_scan.forms.size()),
                      QStringLiteral("DGR form groups detected: %1").arg(folder_scan.groups.size()),
                      QStringLiteral("Index pages %1-%2: present=[%3], pg refs=%4, printed page numbers=%5, diagram "
                                     "tokens=%6")
                          .arg(request.index_start_page)
                          .arg(request.index_end_page)
                          .arg(joined_numbers(index.pages_present, QStringLiteral(", ")))
                          .arg(index.page_links)
                          .arg(index.printed_numbers.size())
                          .arg(index.diagram_tokens)};
    // Only the first 20 numbers are printed, and the dots appear only when there are more: 20
    // numbers give no dots, 21 do.
    if (!index.printed_numbers.isEmpty())
        lines << QStringLiteral("Index printed-page sample: ") +
                     joined_numbers(index.printed_numbers.mid(0, 20), QStringLiteral(", ")) +
                     (index.printed_numbers.size() > 20 ? QStringLiteral("...") : QString());
    lines << QString() << QStringLiteral("Per-Form Plan") << thin;

    // The union of both key sets, so that a form known only from its files or only from its text
    // still gets a line. The set also sorts by part and then form, whatever order the files and
    // pages came in.
    std::set<FormKey> keys;
    for (const auto &[key, form] : form_scan.forms) keys.insert(key);
    for (const auto &[key, group] : folder_scan.groups) keys.insert(key);
    int ok = 0, missing_text = 0, missing_dgr = 0, too_few = 0, both_conditions = 0, planned = 0;
    QStringList review;
    for (const FormKey &key : keys) {
        const auto form = form_scan.forms.find(key);
        const auto group = folder_scan.groups.find(key);
        // A form with files but no heading is only counted as missing text. Its files are not
        // added to the planned rows, and it is not repeated in the review list.
        if (form == form_scan.forms.end()) {
            ++missing_text;
            lines << key_text(key) + QStringLiteral(": NO TEXT FORM | DGR files present");
            continue;
        }
        // The opposite case: the page has the form but the folder has no file for it. The heading
        // count is still printed, as it tells how many diagrams the text has room for.
        if (group == folder_scan.groups.end()) {
            ++missing_dgr;
            lines << QStringLiteral("%1: page %2 | NO DGR GROUP | H3=%3")
                         .arg(key_text(key))
                         .arg(form->second.page)
                         .arg(form->second.h3.size());
            continue;
        }
        const DgrGroup &g = group->second;
        const FormRef &f = form->second;
        const std::optional<QString> condition = g.condition();
        // The condition counts once even when both the base and the -0 file exist. A form with
        // base, -0 and answers 1 to 3 therefore needs 4 headings, not 5.
        const int count = (condition ? 1 : 0) + int(g.answers.size());
        const int headings = int(f.h3.size());
        // Spare headings are no problem: 4 diagrams with 5 headings are OK, while 4 diagrams with
        // 3 headings, or any form without a condition file, get CHECK.
        const bool fine = condition && headings >= count;
        // Forms marked CHECK are included, so the planned total can exceed the diagrams of the OK
        // forms.
        planned += count;
        if (g.base && g.zero) ++both_conditions;
        if (headings < count) ++too_few;
        if (fine) ++ok;
        lines << QStringLiteral("%1: %2 | page %3 | DGR=%4 (answers=%5) | H3=%6")
                     .arg(key_text(key), fine ? QStringLiteral("OK") : QStringLiteral("CHECK"))
                     .arg(f.page)
                     .arg(count)
                     .arg(g.answers.size())
                     .arg(headings);
        if (!fine) {
            // The two complaints are independent, and a form can get both.
            if (!condition) lines << QStringLiteral("    ! missing condition DGR");
            if (headings < count)
                lines << QStringLiteral("    ! not enough H3 headings: need %1, found %2").arg(count).arg(headings);
            review
                << QStringLiteral("%1 page %2: DGR=%3, H3=%4").arg(key_text(key)).arg(f.page).arg(count).arg(headings);
        }
        if (condition)
            lines << QStringLiteral("    0 -> ") + QFileInfo(*condition).fileName() +
                         (g.base && g.zero ? QStringLiteral(" duplicate -0 exists") : QString());
        for (const auto &[number, path] : g.answers)
            lines << QStringLiteral("    %1 -> %2").arg(number).arg(QFileInfo(path).fileName());
        // Stops at the shorter side, so surplus headings are not listed and a form short of
        // headings does not read past the end of its list. Both counts were cast to int above
        // because std::min needs two arguments of the same type.
        for (int i = 0; i < std::min(count, headings); ++i) {
            const HeadingRef &h = f.h3[i];
            lines << QStringLiteral("    H3[%1] page %2, line %3:%4 %5")
                         .arg(i + 1)
                         .arg(h.page)
                         .arg(h.line_index)
                         .arg(h.has_diagram_token ? QStringLiteral(" token") : QString(), h.text);
        }
    }
    // The counters overlap on purpose: a form with both condition files can also be OK or short of
    // headings, so these lines need not add up to the number of forms. The line of database
    // defaults is fixed text and is not read from the import, so it has to be kept in step by
    // hand.
    lines << QString() << QStringLiteral("Summary") << thin << QStringLiteral("OK forms: %1").arg(ok)
          << QStringLiteral("Missing text forms: %1").arg(missing_text)
          << QStringLiteral("Missing DGR groups: %1").arg(missing_dgr)
          << QStringLiteral("Forms with too few H3 headings: %1").arg(too_few)
          << QStringLiteral("Forms with both base and -0 condition: %1").arg(both_conditions)
          << QStringLiteral("Planned diagram rows: %1").arg(planned)
          << QStringLiteral("Planned DB defaults: board_part=corner, symmetry=0, w=10, h=10; N_Var=0 for condition, 1 "
                            "for answers");
    if (!review.isEmpty()) lines << QString() << QStringLiteral("Forms Needing Review") << thin << review;
    // Folder warnings come first, then those of the page scan. The section is left out when there
    // are none.
    const QStringList warnings = folder_scan.warnings + form_scan.warnings;
    if (!warnings.isEmpty()) {
        lines << QString() << QStringLiteral("Warnings") << thin;
        for (const QString &w : warnings) lines << QStringLiteral("! ") + w;
    }
    return lines.join(u'\n');
}

} // namespace eklo::book::editor::mav_life_death
