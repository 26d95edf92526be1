#pragma once
// Which frame each printed caption and each mention in page text belongs to, and the links
// written for them. A frame is linked only when the evidence names it uniquely; ambiguous
// evidence becomes an issue for review, never a shifted link.
#include "eklo_book/editor/profiles/caption_ocr.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace eklo::book::editor::diagram_links {

using caption_ocr::Frame;
using diagram_profiles::CaptionMap;

// The caption printed under each frame (text layer, two-line captions joined; caption OCR for the
// frames left without one). `printed`, when given, receives position -> the printed wording.
CaptionMap pdf_captions(const caption_ocr::CaptionPage &page, const QList<Frame> &frames, const QJsonObject &scope,
                        QMap<int, QString> *printed = nullptr);
CaptionMap token_caption_positions(const QString &text, const QJsonObject &scope, const QSet<int> &positions);
QList<std::pair<diagram_profiles::CaptionHit, int>> reference_spans(const QString &text, const QJsonObject &scope,
                                                                    const CaptionMap &captions);
QString reconcile_numbered_tokens(const QString &text, const QJsonObject &scope, const CaptionMap &captions,
                                  const QSet<int> &protected_positions = {});
QString remove_generated_fallbacks(const QString &text, const CaptionMap &captions);
QString remove_duplicate_physical_captions(const QString &text, const QJsonObject &scope, const CaptionMap &captions);

struct LinkOptions {
    bool ensure_all = false;
    QString anchor_text;
    bool preserve_mentions = false;
};
struct LinkResult {
    QString text;
    int added = 0;
    QStringList issues;
};
LinkResult link_text(const QString &text, const QJsonObject &profile, int page, const QList<Frame> &frames,
                     const CaptionMap &captions, const LinkOptions &options = {});

} // namespace eklo::book::editor::diagram_links
