#pragma once
// Document extraction: one local document (plain text, Markdown, DOCX, ODT, RTF, legacy Word .doc)
// as an ordered list of blocks: headings, paragraphs, tables and pictures ("diagram" blocks). It
// stores nothing and knows nothing of the corpus. Every failure is raised; no partial list.
#include "eklo_core/errors.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace eklo::knowledge {

struct DocumentBlock {
    QString kind; // "heading", "paragraph", "table", "diagram"
    QString text;
    std::optional<int> level; // headings only
    QString image_name;
    QByteArray image_bytes;
    QString mime_type;
    QJsonObject metadata;
    bool operator==(const DocumentBlock &) const = default;
};

// ".md", ".doc", ".odt", ".pdf", ".rtf", ".txt", ".docx", ".markdown" (PDF files are listed for
// the caller's choice of extraction but never extracted here).
extern const QStringList SUPPORTED_SUFFIXES;
const QStringList &supported_suffixes();
// Suffix (case-folded, with its dot) to MIME type.
extern const QList<std::pair<QString, QString>> MIME_TYPES;
// The fixed suffix table, else the platform's guess from the name (pictures), else "".
QString mime_type_for_path(const QString &path);

// One rule for every format: a text or RTF file, and the members read from a package together,
// may hold at most max_document_bytes; one package member at most max_member_bytes; a document at
// most max_blocks blocks (each costs memory however little text it holds). So a document of under
// 1 MB, however well it compresses, never costs more than a few times these in memory.
struct ExtractionLimits {
    qint64 max_member_bytes = 32LL * 1024 * 1024;   // one ZIP member, inflated
    qint64 max_document_bytes = 96LL * 1024 * 1024; // a text or RTF file; all members read from a package
    qsizetype max_blocks = 250'000;                 // a long book holds tens of thousands
    // Characters of one block: a paragraph of a book holds a few thousand, a long table a few
    // hundred thousand. Without it one paragraph of the whole text budget, grown and copied as it
    // is read and cleaned, needs several times the budget in memory.
    qsizetype max_block_chars = 4 * 1024 * 1024;
    double conversion_timeout_seconds = 120; // LibreOffice's conversion of a .doc
};

// A refusal that a second attempt on the same file would only repeat (too large, not of the
// format its name says, damaged): the corpus worker does not retry it. Its kind stays "ValueError".
class DocumentRefused : public core::ValueError {
public:
    using core::ValueError::ValueError;
};

// ValueError "Source document does not exist: <absolute path>", "Unsupported document format:
// <suffix or (none)>"; DocumentRefused "<file name> has more than <n> blocks" past max_blocks and
// "<file name> has a block of more than <n> characters" past max_block_chars; the
// readers' errors (damaged packages, XML, LibreOffice) pass through.
QList<DocumentBlock> extract_document(const QString &path, const ExtractionLimits &limits = {});

// Text decodings tried in order: "utf-16" with a byte-order mark, or without one for bytes of
// UTF-16's shape (NUL bytes on one side of the code units, few distinct high bytes); "utf-8-sig";
// "utf-8-replace" for text that is UTF-8 but for a few bad bytes (a single-byte code page would turn
// all of its letters into other ones); then the code page ICU's charset detector finds: a Chinese,
// Japanese or Korean one it is sure of ("cp932", "gb18030", "big5", "euc_jp", "euc_kr"), else for
// Cyrillic text "cp1251" ("koi8-r" when ICU prefers it and the bytes have its shape, "koi8-u" for
// Ukrainian text of that shape), else the
// Western "cp1252"; without a finding "cp1251", "cp1252", and "utf-8-replace", which never fails.
std::pair<QString, QString> decode_document_text(const QByteArray &bytes);

// The LibreOffice program a .doc conversion runs: "soffice" or "libreoffice" on the search path,
// then the platform's usual place; empty when there is none.
QString find_libreoffice();

} // namespace eklo::knowledge

// Moved in memory as its bytes: a list of a quarter of a million blocks grows in place.
Q_DECLARE_TYPEINFO(eklo::knowledge::DocumentBlock, Q_RELOCATABLE_TYPE);
