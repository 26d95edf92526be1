#pragma once
// The readers behind extract_document (not installed for callers).
#include "eklo_knowledge/document_extraction.h"

namespace eklo::knowledge::detail {

QList<DocumentBlock> read_plain(const QString &path, bool markdown, const ExtractionLimits &limits);
QList<DocumentBlock> read_docx(const QString &path, const ExtractionLimits &limits);
QList<DocumentBlock> read_odt(const QString &path, const ExtractionLimits &limits);
QList<DocumentBlock> read_rtf(const QString &path, const ExtractionLimits &limits);
QList<DocumentBlock> read_legacy_doc(const QString &path, const ExtractionLimits &limits);

// The file's bytes; DocumentRefused "<name> is larger than <n> bytes" past max_document_bytes,
// before anything is read.
QByteArray read_capped_file(const QString &path, const ExtractionLimits &limits);

// A picture block of the readers.
DocumentBlock diagram_block(const QString &text, const QString &name, const QByteArray &bytes, QJsonObject metadata);

} // namespace eklo::knowledge::detail
