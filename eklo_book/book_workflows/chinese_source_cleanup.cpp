/*
 * Cleans the Chinese text of one book page according to the kind of page it is. clean_page looks
 * for diagram markers first, then for page references, and hands the text to the diagram or the
 * contents cleaner; other text is only trimmed. Both cleaners work on trimmed lines and classify
 * them with the shared patterns. The diagram cleaner rebuilds the page as a heading, one joined
 * paragraph and a line of move notes, and records what it dropped or converted.
 */
#include "eklo_book/book_workflows/chinese_source_cleanup.h"

namespace eklo::book::workflows {

namespace {

constexpr auto UNICODE = QRegularExpression::UseUnicodePropertiesOption;

QRegularExpression pattern(const QString &text) { return QRegularExpression(text, UNICODE); }

// CJK must stay a bare list of ranges without brackets, because clean_diagram_page also embeds it
// in larger classes.
QString cjk_class() { return QStringLiteral("[") + QString::fromLatin1(CJK) + QStringLiteral("]"); }

QStringList lines_of(const QString &text) {
    // CRLF goes first; replacing the lone CR before it would turn each CRLF into two breaks and
    // add an empty line.
    QString unified = text;
    unified.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    return unified.split(u'\n');
}

// Tests for a match anywhere, so only the ^ and $ in the pattern passed make it cover the whole
// line.
bool whole(const QRegularExpression &re, const QString &line) { return re.match(line).hasMatch(); }

bool ascii_alnum(QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); }

} // namespace

// Looks at one UTF-16 unit, so ideographs stored as surrogate pairs count as not CJK.
bool is_cjk(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF);
}

const QRegularExpression &DIAGRAM_HEADING() {
    static const QRegularExpression re = pattern(QStringLiteral("^#{1,6}[ \\t]+@DIAGRAM[0-9]+:[^@\\n]+@[ \\t]*$"));
    return re;
}

const QRegularExpression &RAW_TITLE() {
    static const QRegularExpression re = pattern(QStringLiteral("^AI\\s*围棋定式大全\\s*$"));
    return re;
}

const QRegularExpression &RAW_PAGE_NUMBER() {
    static const QRegularExpression re = pattern(QStringLiteral("^-\\s*[0-9]+\\s*-\\s*/\\s*[0-9]+\\s*$"));
    return re;
}

const QRegularExpression &RAW_DIAGRAM() {
    static const QRegularExpression re = pattern(QStringLiteral("^变化图\\s*([A-Z](?:-[0-9]+)*)\\s*$"));
    return re;
}

// Matches an empty line too, so blanks between labels do not end the trailing run in
// clean_diagram_page.
const QRegularExpression &LABEL_LINE() {
    static const QRegularExpression re = pattern(QStringLiteral("^[A-Z0-9×\\s=弃]*$"));
    return re;
}

// Group 2 is filled for "12=A" or "12=7", group 3 for "15弃". The lookahead refuses a value that
// runs on, so "12=A-1" and "12=AB" give no match.
const QRegularExpression &MOVE_NOTE() {
    static const QRegularExpression re = pattern(QStringLiteral("([0-9]+)\\s*(?:=\\s*([A-Z]|[0-9]+)(?![\\w-])|(弃+))"));
    return re;
}

const QRegularExpression &TOC_ENTRY() {
    static const QRegularExpression re = pattern(QStringLiteral("（pg[0-9]+）|\\(pg[0-9]+\\)"));
    return re;
}

QString CleanupSteps::squeeze_heading(const QString &line) {
    // The lookarounds consume no ideograph, so one pass closes both gaps in "围 棋 定".
    static const QRegularExpression spacing = pattern(QStringLiteral("(?<=%1)[ \\t]+(?=%1)").arg(cjk_class()));
    QString out = line;
    out.replace(spacing, QString());
    while (!out.isEmpty() && out.back().isSpace()) out.chop(1);
    return out;
}

// The space depends on the order of the sides: "12" and "位" give "12 位", while "黑" and "12" give
// "黑12". An empty side adds nothing, which lets the caller start from an empty paragraph.
QString CleanupSteps::join(const QString &previous, const QString &following) {
    if (previous.isEmpty()) return following;
    if (following.isEmpty()) return previous;
    const QChar last = previous.back();
    const QChar first = following.front();
    if (last == u'-' && first.isDigit()) return previous + following;
    if ((ascii_alnum(last) || last == u'×') && is_cjk(first)) return previous + u' ' + following;
    if (ascii_alnum(last) && ascii_alnum(first)) return previous + u' ' + following;
    return previous + following;
}

QStringList CleanupSteps::move_notes(const QStringList &lines) {
    QStringList notes;
    for (const QString &line : lines)
        for (auto it = MOVE_NOTE().globalMatch(line); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            notes << (m.capturedLength(2) > 0 ? m.captured(1) + QStringLiteral(" = ") + m.captured(2)
                                              : m.captured(1) + QStringLiteral(" 弃"));
        }
    return notes;
}

// The diagram test wins when a page also holds page references. A raw title alone does not make a
// diagram page.
Cleanup clean_page(const QString &text) {
    bool diagram = text.contains(QLatin1String("@DIAGRAM"));
    for (const QString &line : lines_of(text)) {
        if (diagram) break;
        const QString t = line.trimmed();
        diagram = whole(RAW_DIAGRAM(), t) || whole(RAW_PAGE_NUMBER(), t);
    }
    if (diagram) return clean_diagram_page(text);
    if (TOC_ENTRY().match(text).hasMatch()) return clean_toc_page(text);
    return Cleanup{text.trimmed(), {}, {}};
}

Cleanup clean_toc_page(const QString &text) {
    // Splits entries run together on one line: "甲（pg9）乙（pg12）" becomes two. The lookahead prevents
    // a cut at the end of the line.
    static const QRegularExpression cut = pattern(QStringLiteral("(?<=）)\\s*(?=\\S)"));
    QStringList out;
    for (const QString &raw : lines_of(text)) {
        QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        line = CleanupSteps::squeeze_heading(line);
        // An arrow line without a page reference is taken as a heading; one already marked with #
        // is left alone.
        if (!line.startsWith(u'#') && line.contains(u'→') && !TOC_ENTRY().match(line).hasMatch())
            line = QStringLiteral("# ") + line;
        for (const QString &piece : line.split(cut))
            if (!piece.trimmed().isEmpty()) out << piece.trimmed();
    }
    return Cleanup{out.join(u'\n'), {}, {}};
}

Cleanup clean_diagram_page(const QString &text) {
    Cleanup result;
    QString heading;
    QStringList body;
    for (const QString &raw : lines_of(text)) {
        const QString line = raw.trimmed();
        // After the heading every line is commentary, even one that looks like a title or page
        // number. Text found before the heading is kept too, and ends up below it.
        if (!heading.isEmpty()) {
            body << line;
        } else if (whole(DIAGRAM_HEADING(), line)) {
            heading = line;
        } else if (whole(RAW_TITLE(), line) || whole(RAW_PAGE_NUMBER(), line)) {
            result.removed << line;
        } else if (const QRegularExpressionMatch m = RAW_DIAGRAM().match(line); m.hasMatch()) {
            // "变化图 A-1" becomes "### @DIAGRAM1:Diagram A-1@", a form DIAGRAM_HEADING accepts, so
            // cleaning the result again finds its heading.
            heading = QStringLiteral("### @DIAGRAM1:Diagram %1@").arg(m.captured(1));
            result.notes << QStringLiteral("Raw diagram caption converted: ") + line;
        } else {
            body << line;
        }
    }
    while (!body.isEmpty() && body.front().isEmpty()) body.removeFirst();
    while (!body.isEmpty() && body.back().isEmpty()) body.removeLast();
    // Only labels at the very end are taken off; the first other line stops the run. Prepending
    // restores their page order.
    QStringList trailing;
    while (!body.isEmpty() && whole(LABEL_LINE(), body.back())) trailing.prepend(body.takeLast());
    // Moves are read out before the label lines are dropped, so "12=A" survives in the text as "12
    // = A".
    const QStringList notes = CleanupSteps::move_notes(trailing);
    for (const QString &line : trailing)
        if (!line.isEmpty()) result.removed << line;

    QString paragraph;
    for (const QString &line : body) {
        if (line.isEmpty()) continue;
        if (whole(LABEL_LINE(), line))
            result.notes << QStringLiteral("Label-like line kept inside commentary: ") + line;
        paragraph = CleanupSteps::join(paragraph, line);
    }
    static const QRegularExpression blanks = pattern(QStringLiteral("[ \\t]{2,}"));
    static const QRegularExpression tight = pattern(
        QStringLiteral("(?<=[%1，。、；：！？”）])[ \\t]+(?=[%1，。、；：！？“（])").arg(QString::fromLatin1(CJK)));
    // Spacing is fixed after joining, so gaps inside lines and at their seams are treated alike.
    paragraph.replace(blanks, QStringLiteral(" "));
    paragraph = paragraph.trimmed();
    paragraph.replace(tight, QString());

    QStringList out;
    if (!heading.isEmpty()) out << heading;
    if (!paragraph.isEmpty()) out << paragraph;
    if (!notes.isEmpty()) {
        const QString joined = notes.join(QStringLiteral(", "));
        out << joined;
        result.notes << QStringLiteral("Move notes kept: ") + joined;
    }
    // The text is still returned without a heading; the note is the only sign of it.
    if (heading.isEmpty()) result.notes << QStringLiteral("No diagram heading found");
    result.text = out.join(u'\n');
    return result;
}

} // namespace eklo::book::workflows
