#pragma once
// An XML document read as a stream of events, nothing of it kept: memory stays that of the
// current element whatever the document's size. Entity declarations are refused, so a document
// type cannot expand entities ("billion laughs"), and so is nesting past MAX_DEPTH.
#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

namespace eklo::knowledge::detail {

// Characters of text a document's XML parts may still hand out together.
struct TextBudget {
    qint64 left = 0;
    qint64 limit = 0;
    QString document; // named in the refusal
    // Characters one run of text between two tags may hold (0: any): the XML reader holds a run
    // whole before it hands it out, so a run of 32 million letters would be held, twice as wide and
    // grown by doubling, before any reader could refuse the block it makes.
    qint64 run_limit = 0;
};

class XmlStream {
public:
    static constexpr int MAX_DEPTH = 256 * 1024;

    // `what` names the document in errors. Character data counts down `budget` (when given);
    // DocumentRefused "The text of <document> is longer than <limit> characters" past its end, and
    // "<document> has a block of more than <run_limit> characters" for a longer run between two
    // tags, found in the bytes before the reader reads them.
    XmlStream(const QByteArray &xml, QString what, TextBudget *budget = nullptr);

    // The next start tag, end tag or character data; false at the end of the document.
    // DocumentRefused (a ValueError) "Malformed XML in <what>: <parser's message> (line n)" and "XML
    // in <what> is nested deeper than <n> elements".
    bool next();

    bool is_start() const { return type_ == QXmlStreamReader::StartElement; }
    bool is_start(const QString &ns, const char *local) const { return is_start() && is(ns, local); }
    bool is_end() const { return type_ == QXmlStreamReader::EndElement; }
    bool is_characters() const { return type_ == QXmlStreamReader::Characters; }
    // The element's depth (the root is 1) at its start and its end tag.
    int depth() const { return depth_; }
    QStringView ns() const { return reader_.namespaceUri(); }
    QStringView name() const { return reader_.name(); }
    QStringView text() const { return reader_.text(); }
    QString attribute(const QString &ns, const char *local) const;

private:
    bool is(const QString &ns, const char *local) const {
        return reader_.name() == QLatin1String(local) && reader_.namespaceUri() == ns;
    }
    [[noreturn]] void fail(const QString &message) const;

    QXmlStreamReader reader_;
    QByteArray xml_;
    qsizetype fed_ = 0; // bytes of xml_ handed to the reader so far, a chunk at a time
    qint64 run_ = 0;    // characters since the last "<" fed
    QString what_;
    TextBudget *budget_ = nullptr;
    QXmlStreamReader::TokenType type_ = QXmlStreamReader::NoToken;
    int depth_ = 0;
    int open_ = 0;
};

} // namespace eklo::knowledge::detail
