#pragma once
// Frames whose caption is printed on the PDF page beside or under the board, and which the page
// text therefore never heads: the caption read from the page gives the frame its type and number,
// and the frame's diagram link is placed in the page text at the paragraph that first mentions
// it, at the commentary of its moves, at the text printed level with the board, or at the end of
// the page. Only the text and the frame records passed in change.
#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_book/editor/profiles/caption_ocr.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace eklo::book::editor::printed_caption_links {

struct PrintedCaption {
    QString type_id;
    QString number;  // the caption's normalised number
    QString wording; // as printed, blanks collapsed; empty when not known
    bool operator==(const PrintedCaption &) const = default;
};

// Frame position -> its caption, for the frames that own exactly one caption printed under them
// whose caption belongs to no other frame.
QMap<int, PrintedCaption> page_captions(const caption_ocr::CaptionPage &page, const QList<BookTarget> &records,
                                        const QJsonObject &scope);

// Frames without a type and not set by hand take the type and number of their printed caption
// ("profile_source" "pdf_caption"); pages whose frames all have a type, and pages not given, are
// skipped. Returns the number of frames set.
int assign_printed_profiles(QList<BookTarget> &records, const QMap<int, const caption_ocr::CaptionPage *> &pages,
                            const QJsonObject &profile);

struct PrintedLinks {
    QString text;
    QList<BookTarget> unlinked; // frames without a printed caption, for the caller to link
};

// The page text with a link to every captioned frame of the page (`records` are the page's
// frames); nothing when there is no page or it prints no recognisable caption.
std::optional<PrintedLinks> link_printed_captions(const caption_ocr::CaptionPage *page, int number,
                                                  const QString &content, const QList<BookTarget> &records,
                                                  const QJsonObject &profile, bool before = true, int title_limit = 40);

} // namespace eklo::book::editor::printed_caption_links
