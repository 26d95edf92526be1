/*
 * Builds the test shelf and the agent that stands in for a translator. The shelf filler creates
 * the schema, stores the page texts under ids derived from the book id, adds older English rows
 * and commits. The agent answers a request by replacing each Chinese character with one fixed
 * letter, so tests can work out the expected text from the source.
 */
#include "eklo_book/book_workflows/tests/chinese_shelf.h"

#include "eklo_book/book_workflows/chinese_source_cleanup.h"
#include "eklo_book/data/bookshelf_schema.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace eklo::book::testing {

QString chinese_page_text(int page) {
    switch (page) {
    case 1: return QStringLiteral("星→小飞挂角\n小飞守角（pg2） 小目（pg3）");
    case 2: return QStringLiteral("AI 围棋定式大全\n变化图A-1-2\n黑1扳，\n白2\nA\n8=A");
    case 3: return QStringLiteral("### @DIAGRAM2:Diagram A-1-3@\n坏棋黑3");
    case 5: return QStringLiteral("### @DIAGRAM3:Diagram A-1-4@\n白4跳");
    default: return {};
    }
}

void fill_chinese_shelf(const ConnectionPtr &c, qint64 book_id) {
    create_bookshelf_schema(c, BookshelfSchemaOptions{});
    c->execute("INSERT INTO books (book_id, book_name, pdf_path) VALUES (?, 'AI 围棋定式大全', 'zh.pdf')", {book_id});
    for (int page = 1; page <= 5; ++page) {
        const qint64 id = book_id * 100 + page;
        c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (?, ?, ?)", {id, book_id, page});
        // Page 4 has a page row but no text row, which gives the pipeline its empty source.
        if (page != 4)
            c->execute("INSERT INTO page_translations (page_id, language, content) VALUES (?, 'cn', ?)",
                       {id, chinese_page_text(page)});
    }
    c->execute("INSERT INTO page_translations (page_id, language, content) VALUES (?, 'en', 'Old English')",
               {book_id * 100 + 5});
    c->execute("INSERT INTO book_contents (content_id, book_id, num_page, level) VALUES (11, ?, 1, 1)", {book_id});
    c->execute("INSERT INTO content_translations (content_id, language, name) VALUES (11, 'cn', '星→小飞挂角')");
    c->execute("INSERT INTO content_translations (content_id, language, name) VALUES (11, 'en', 'Old section')");
    // The fixture closes the connection right after this call, so rows left uncommitted would be
    // lost.
    c->commit();
}

QString MirrorAgent::mirrored(const QString &cn, QChar with) {
    QString out = cn;
    for (QChar &ch : out)
        if (workflows::is_cjk(ch)) ch = with;
    return out;
}

QString MirrorAgent::call(const QString &, const QString &data_json, const QString &) {
    if (requests_) ++*requests_;
    const QJsonObject data = QJsonDocument::fromJson(data_json.toUtf8()).object();
    // A request with "edit" is answered in Ukrainian only and with another letter, so edited text
    // can be told from a first translation.
    const bool editing = data.contains("edit");
    QJsonObject pages;
    for (const QJsonValue &p : data.value("pages").toArray()) {
        const QString cn = p.toObject().value("cn").toString();
        QJsonObject answer;
        if (editing) {
            answer.insert("uk", mirrored(cn, u'ю'));
        } else {
            // 坏 on page 3 brings an empty English text, which fails validation on the retry too.
            answer.insert("en", cn.contains(u'坏') ? QString() : mirrored(cn, u'x'));
            answer.insert("uk", mirrored(cn, u'ж'));
        }
        pages.insert(p.toObject().value("id").toString(), answer);
    }
    return QString::fromUtf8(QJsonDocument(QJsonObject{{"pages", pages}}).toJson(QJsonDocument::Compact));
}

} // namespace eklo::book::testing
