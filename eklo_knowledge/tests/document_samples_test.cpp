// Documents written by a word processor (LibreOffice, from one text: headings, a footnote, tabs,
// line breaks, runs of spaces, a soft hyphen, a text box, a table, Cyrillic and CJK text) read
// as their text, the same words from every format.
#include "eklo_knowledge/document_extraction.h"

#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace eklo::knowledge;

namespace {

QString sample(const char *name) { return QDir(QStringLiteral(EKLO_KNOWLEDGE_TEST_DATA)).filePath(name); }

QStringList summary(const QList<DocumentBlock> &blocks) {
    QStringList out;
    for (const auto &b : blocks) out << b.kind + (b.level ? QString::number(*b.level) : QString()) + ":" + b.text;
    return out;
}

// The words of a document in order, whatever blocks hold them.
QStringList words(const QList<DocumentBlock> &blocks) {
    static const QRegularExpression breaks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList out;
    for (const auto &b : blocks) out << b.text.split(breaks, Qt::SkipEmptyParts);
    return out;
}

TEST(WordProcessorDocuments, EveryFormatGivesTheSameWords) {
    const QStringList expected = words(extract_document(sample("lesson.odt")));
    for (const char *name : {"lesson.docx", "lesson.rtf", "lesson.doc"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(words(extract_document(sample(name))), expected);
    }
}

TEST(WordProcessorDocuments, TextComesOutAsWritten) {
    // The footnote comes after the body, the text box after the paragraph that anchors it; the
    // soft hyphen is gone, the non-breaking one stays.
    const QStringList tail{
        QStringLiteral("paragraph:Сначала углы — потом стороны. Then the centre."),
        QStringLiteral("paragraph:围棋 is played on 19×19 lines; Kō ﬁghts."),
        "paragraph:A box follows.",
        "paragraph:Boxed text here.",
    };
    const QString hyphen = QStringLiteral("paragraph:Non\u2011breaking hyphen end.");
    const QString note = "paragraph:A footnote about corners.";
    const struct {
        const char *name;
        QStringList blocks;
    } cases[] = {
        {"lesson.odt",
         QStringList{QStringLiteral("heading1:Основы игры"), "paragraph:Before after next line and spaces."} + tail +
             QStringList{"table:Cell one second paragraph\tCell two", hyphen, note}},
        {"lesson.docx",
         QStringList{QStringLiteral("heading1:Основы игры"), "paragraph:Before\tafter\nnext line and   spaces."} +
             tail + QStringList{"table:Cell one second paragraph\tCell two", hyphen, note}},
        // RTF has paragraphs only, and a line break ends one.
        {"lesson.rtf", QStringList{QStringLiteral("paragraph:Основы игры"), "paragraph:Before\tafter",
                                   "paragraph:next line and spaces."} +
                           tail + QStringList{"paragraph:Cell one second paragraph\tCell two", hyphen, note}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(summary(extract_document(sample(c.name))), c.blocks);
    }
}

} // namespace
