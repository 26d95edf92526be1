#pragma once
// The readers behind extract_document (not installed for callers).
#include "eklo_knowledge/document_extraction.h"

namespace eklo::knowledge::detail {

// The blocks a reader makes, at most limits.max_blocks of them, so that a document of a million
// one-letter paragraphs is refused before its blocks fill memory.
class BlockList {
public:
    BlockList(const ExtractionLimits &limits, QString document)
        : max_blocks_(limits.max_blocks), max_block_chars_(limits.max_block_chars), document_(std::move(document)) {}
    // DocumentRefused "<document> has more than <n> blocks" past the cap, and the refusal of
    // check_block_size for a block's text.
    BlockList &operator<<(DocumentBlock block);
    // DocumentRefused "<document> has a block of more than <n> characters": readers call it as a
    // block's text grows, so that a long one is refused before it fills memory.
    void check_block_size(qsizetype characters) const;
    QList<DocumentBlock> take() { return std::move(blocks_); }

private:
    qsizetype max_blocks_, max_block_chars_;
    QString document_;
    QList<DocumentBlock> blocks_;
};

QList<DocumentBlock> read_plain(const QString &path, bool markdown, const ExtractionLimits &limits);
// `name` is the document named in refusals (the file's name when empty).
QList<DocumentBlock> read_docx(const QString &path, const ExtractionLimits &limits, const QString &name = {});
QList<DocumentBlock> read_odt(const QString &path, const ExtractionLimits &limits);
QList<DocumentBlock> read_rtf(const QString &path, const ExtractionLimits &limits);
QList<DocumentBlock> read_legacy_doc(const QString &path, const ExtractionLimits &limits);

// The file's bytes; DocumentRefused "<name> is larger than <n> bytes" past max_document_bytes,
// before anything is read.
QByteArray read_capped_file(const QString &path, const ExtractionLimits &limits);

// A picture block of the readers.
DocumentBlock diagram_block(const QString &text, const QString &name, const QByteArray &bytes, QJsonObject metadata);

} // namespace eklo::knowledge::detail
