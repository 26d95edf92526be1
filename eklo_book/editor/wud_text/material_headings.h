#pragma once
// The material title of a task or position page (a task, model or game word with its number) read
// from the page image when the PDF text lacks it, once per page and kept in the page's cache file;
// game information lines (players) kept apart; and the page text given its material template's
// caption and style policies.
#include "eklo_book/editor/wud_text/page_extraction.h"

#include <QJsonObject>
#include <QList>
#include <QRectF>
#include <QRegularExpression>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace eklo::book::editor::material_headings {

// A material title at the start of a text: the title word, optional blanks, "№", "." or ":", and a
// number ending at a word boundary; any case.
const QRegularExpression &TITLE();
// A player field at the start of a text: "Белые", "Черные", "Чёрные", "White" or "Black" and a colon.
const QRegularExpression &PLAYER();
// The layouts whose pages carry material titles: their templates' relations.
bool carries_titles(const QJsonObject &template_);

struct ActiveRange {
    QString layout;
    int first = 0, last = 0;
};

// What the page preparation reads of the generator window that owns it.
struct MaterialOwner {
    // The book's material profile ("templates", "pages").
    std::function<QJsonObject()> material_profile;
    // The block the window works on now, if any.
    std::function<std::optional<ActiveRange>()> active_range;
    // The page's cache file of the book's text source; empty when there is none.
    std::function<QString(int page)> page_cache_path;
    // The page of the viewer's open PDF, or of the generator's PDF opened for the call; RuntimeError
    // PASSWORD_NEEDED when the viewer's password does not open it.
    std::function<std::unique_ptr<wud_text::ExtractionPage>(int page)> open_page;
    // The generator's diagram exclusion boxes of a page (used when the cache file has none).
    std::function<QList<QRectF>(int page)> exclusion_boxes;
    // Those boxes trimmed to the page's boards; the boxes as stored when empty.
    std::function<QList<QRectF>(const wud_text::ExtractionPage &page, const QList<QRectF> &boxes)> refine_boxes;
    // The effective diagram-profile scope of the page under its layout; none without a profile.
    std::function<std::optional<QJsonObject>(int page)> scope;
    // The layout's styles forced onto the text when the page was last imported with another
    // layout; the text unchanged when not set.
    std::function<QString(const QString &text, int page, const QString &layout)> restyle_changed_layout;
    // The template's caption policy; the text unchanged when not set.
    std::function<QString(const QString &text, int page, const QString &layout)> caption_policy;
};

inline constexpr const char *PASSWORD_NEEDED = "Для распознавания заголовка нужен пароль PDF.";

// The time limit of one title recognition, 15 seconds; a seam for the tests.
int &title_time_limit_ms();

// The title read from the band above the body text, "" when it is no material title, none when
// Tesseract's Russian data is missing (nothing was read). RuntimeError on a Tesseract failure.
std::optional<QString> recognize(const wud_text::ExtractionPage &page, const QList<QRectF> &boxes);

// The page's title from its cache file, or read once and stored there (version 2, also when
// empty). A page read while Tesseract is missing gives "" and stores nothing, so it is read once
// the data is installed.
QString cached_heading(const MaterialOwner &owner, int number);

// The page's template name and template (the active range first, then the page's own layout).
std::optional<std::pair<QString, QJsonObject>> page_template(const MaterialOwner &owner, int number);

QString prepare(const MaterialOwner &owner, const QString &text, int number);

// Whether the line break between two lines must stay: a player field begins either of them.
bool keep_boundary(const MaterialOwner &owner, int number, const QString &previous, const QString &current);

struct Block {
    QString layout;
    int first = 0, last = 0;
    bool operator==(const Block &) const = default;
};

// The chosen pages (ascending, once each) as runs of one layout. ValueError "Assign a layout to
// page <page> first." for a page without one.
QList<Block> page_blocks(const QJsonObject &profile, const QList<int> &pages);

} // namespace eklo::book::editor::material_headings
