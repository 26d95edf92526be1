#pragma once
// The per-book vocabulary of diagram names: which kinds of diagram a book has, by which words its
// text names them, how a standard caption is written, and the recogniser that finds captions and
// mentions in page text. Pure computation on JSON values; errors are ValueError with the message
// the windows show.
#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

namespace eklo::book::editor::diagram_profiles {

// A book's diagram profile is kept as the JSON object it is stored as, so that keys written by a
// newer editor survive a load and save; `validate` checks the keys this editor reads.
using DiagramProfile = QJsonObject;

inline const QStringList ROLES{"diagram", "figure", "base", "task", "answer", "reference", "custom"};
inline const QStringList TEXT_STYLES{"D0", "D1", "D2", "D3", "Body", "H0", "H1", "H2", "H3", "H4", "H5", "H6", "Note"};
inline const QStringList CAPTION_PLACEHOLDERS{"{number}",        "{LETTER}",        "{letter}",
                                              "{number|LETTER}", "{number|letter}", "{number|LETTER|letter}"};
inline const QStringList RELATIONS{"none", "task", "base", "game", "previous"};

// One caption found in text; offsets are in Unicode code points, end exclusive.
struct CaptionHit {
    qsizetype start = 0;
    qsizetype end = 0;
    QJsonObject kind; // the diagram type record
    QString number;   // the label as written, empty when there is none
    QString text;     // the whole matched wording
};

struct CaptionKey {
    QString type_id;
    QString number_key;
    bool operator==(const CaptionKey &) const = default;
    bool operator<(const CaptionKey &other) const {
        return type_id != other.type_id ? type_id < other.type_id : number_key < other.number_key;
    }
};

inline size_t qHash(const CaptionKey &key, size_t seed = 0) { return qHashMulti(seed, key.type_id, key.number_key); }

// Caption key -> the frame positions it names, in the order found.
using CaptionMap = QMap<CaptionKey, QList<int>>;

struct LabelIdentity {
    QString section;
    QString type_id;
    QString number_key;
    bool operator==(const LabelIdentity &) const = default;
};

// An empty diagram token followed on its line by a caption.
struct ExternalCaption {
    qsizetype token_start = 0;
    qsizetype token_end = 0;
    int frame = 0;
    CaptionHit hit;
};

DiagramProfile defaults();
QString text_style(const QJsonObject &type);
QString number_mode(const QJsonObject &type);
QString caption_placeholder(const QJsonObject &type);
DiagramProfile continuous_diagram_preset(const DiagramProfile &profile);
// Returns the profile unchanged when valid; throws ValueError with the first rule broken.
const DiagramProfile &validate(const DiagramProfile &profile);
// The section override that holds the page, or the profile itself.
DiagramProfile effective(const DiagramProfile &profile, int page);
QString number_key(const QString &label);
LabelIdentity label_identity(const DiagramProfile &profile, int page, const QString &type_id, const QString &label);
QString format_caption(const QJsonObject &type, const QString &label);
QList<CaptionHit> matches(const QString &text, const QJsonObject &scope, bool protect = true);
CaptionKey caption_key(const CaptionHit &hit);
// The same searches with offsets in UTF-16 units (QString indices), for callers that cut the text.
QList<CaptionHit> matches_utf16(const QString &text, const QJsonObject &scope, bool protect = true);
QList<ExternalCaption> external_caption_hits_utf16(const QString &text, const QJsonObject &scope);
QList<ExternalCaption> external_caption_hits(const QString &text, const QJsonObject &scope);

// Full Unicode case folding (ICU).
QString case_fold(const QString &text);

} // namespace eklo::book::editor::diagram_profiles
