#include "eklo_knowledge/html_article.h"
#include "eklo_knowledge/text_codecs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <queue>
#include <vector>

namespace eklo::knowledge {

namespace {

struct NamedReference {
    const char *name;
    const char8_t *text;
};

constexpr NamedReference NAMED_REFERENCES[] = {
#include "eklo_knowledge/html_entities.inc"
};

const QHash<QString, QString> &named_references() {
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        t.reserve(std::size(NAMED_REFERENCES));
        for (const NamedReference &r : NAMED_REFERENCES)
            t.insert(QString::fromLatin1(r.name), QString::fromUtf8(reinterpret_cast<const char *>(r.text)));
        return t;
    }();
    return table;
}

// Code points that numeric references may not name, mapped as HTML does (C1 controls read as
// Windows-1252).
QString numeric_reference(quint64 code) {
    static const char16_t WINDOWS_1252[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                              0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    if (code >= 0x80 && code <= 0x9F) return QString(QChar(WINDOWS_1252[code - 0x80]));
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return QString(QChar(0xFFFD));
    const char32_t c = char32_t(code);
    return QString::fromUcs4(&c, 1);
}

bool is_reference_stop(QChar c) {
    return c == u'\t' || c == u'\n' || c == u'\f' || c == u' ' || c == u'<' || c == u'&' || c == u'#' || c == u';';
}

bool is_hex(QChar c) { return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// Elements that lay out as blocks of their own: the text in one (outside the blocks it holds) is
// one block of the article, whatever element holds the words (an old club site writes its
// reports in center, font and br; a blog in bare divs).
const QSet<QString> BLOCK_TAGS{
    "p",      "h1",     "h2",      "h3",    "h4",       "h5",         "h6",       "li",       "blockquote", "pre",
    "td",     "th",     "dt",      "dd",    "caption",  "address",    "article",  "aside",    "center",     "details",
    "dialog", "dir",    "div",     "dl",    "fieldset", "figcaption", "figure",   "footer",   "form",       "header",
    "hgroup", "legend", "listing", "main",  "menu",     "nav",        "noframes", "ol",       "section",    "summary",
    "table",  "tbody",  "thead",   "tfoot", "tr",       "ul",         "xmp",      "plaintext"};
// Regions whose text is no article's: page furniture, code, controls and embedded players.
const QSet<QString> SKIPPED_TAGS{"nav",    "svg",    "form",   "aside",  "style",    "canvas",
                                 "dialog", "footer", "header", "script", "noscript", "template",
                                 "title",  "button", "select", "iframe", "audio",    "video"};
// Words that name page furniture in class names and ids: a name that is one of them or starts with
// one and "-" or "_" ("sidebar-left", "related_posts", "cookie-notice"; not "has-sidebar").
const QStringList FURNITURE_NAMES{
    "nav",       "navbar",         "navigation", "menu",       "sidebar",       "breadcrumb", "breadcrumbs",
    "related",   "share",          "sharing",    "social",     "cookie",        "cookies",    "comments",
    "signature", "copyright",      "footer",     "advert",     "advertisement", "ad",         "ads",
    "promo",     "newsletter",     "subscribe",  "pagination", "pager",         "widget",     "screen-reader-text",
    "sr-only",   "visually-hidden"};
// Landmark roles of the same furniture.
const QSet<QString> FURNITURE_ROLES{"navigation", "banner", "contentinfo", "complementary",
                                    "search",     "menu",   "menubar"};
const QSet<QString> PREFERRED_TAGS{"main", "article"};
const QSet<QString> ARTICLE_TYPES{"article", "blogposting", "newsarticle", "techarticle"};
// Elements that hold no content: never open.
const QSet<QString> VOID_TAGS{"area", "base", "br",    "col",    "embed", "hr",  "img",   "input",
                              "link", "meta", "param", "source", "track", "wbr", "keygen"};
// Start tags that close an open paragraph, as HTML's tree construction does.
const QSet<QString> PARAGRAPH_CLOSERS{
    "address",  "article",    "aside",  "blockquote", "center", "details", "dialog", "dir",     "div", "dl",
    "fieldset", "figcaption", "figure", "footer",     "form",   "h1",      "h2",     "h3",      "h4",  "h5",
    "h6",       "header",     "hgroup", "hr",         "main",   "menu",    "nav",    "ol",      "p",   "pre",
    "section",  "summary",    "table",  "ul",         "li",     "dd",      "dt",     "listing", "xmp", "plaintext"};
// Elements inside which words run on; every other tag inside a block is a word break.
const QSet<QString> INLINE_TAGS{"a",    "abbr",   "acronym", "b",   "bdi",  "bdo",  "big", "cite", "code",
                                "data", "del",    "dfn",     "em",  "font", "i",    "ins", "kbd",  "label",
                                "mark", "nobr",   "q",       "rp",  "rt",   "ruby", "s",   "samp", "small",
                                "span", "strike", "strong",  "sub", "sup",  "time", "tt",  "u",    "var"};

using Attributes = QList<std::pair<QString, QString>>;

QString attribute(const Attributes &attributes, const char *name) {
    for (const auto &[key, value] : attributes)
        if (key == QLatin1String(name)) return value;
    return {};
}
bool has_attribute(const Attributes &attributes, const char *name) {
    for (const auto &a : attributes)
        if (a.first == QLatin1String(name)) return true;
    return false;
}

// An element the reader never sees (hidden, or styled out of view), or one that a class name, id or
// role marks as page furniture. The page's own wrappers are never furniture by name: a body of
// class "has-sidebar comments-open" holds the article.
bool unseen_or_furniture(const QString &tag, const Attributes &attributes) {
    if (attributes.isEmpty()) return false; // most elements: nothing to look at, nothing to allocate
    if (has_attribute(attributes, "hidden")) return true;
    if (const QString written = attribute(attributes, "style"); !written.isEmpty()) {
        QString style = written.toLower();
        style.remove(u' ');
        if (style.contains(QLatin1String("display:none")) || style.contains(QLatin1String("visibility:hidden")))
            return true;
    }
    if (tag == QLatin1String("html") || tag == QLatin1String("body") || tag == QLatin1String("main")) return false;
    if (const QString role = attribute(attributes, "role");
        !role.isEmpty() && FURNITURE_ROLES.contains(role.trimmed().toLower()))
        return true;
    const QString class_name = attribute(attributes, "class"), id = attribute(attributes, "id");
    if (class_name.isEmpty() && id.isEmpty()) return false;
    for (const QString &name : (class_name + u' ' + id).toLower().split(u' ', Qt::SkipEmptyParts))
        for (const QString &word : FURNITURE_NAMES)
            if (name.startsWith(word) &&
                (name.size() == word.size() || name[word.size()] == u'-' || name[word.size()] == u'_'))
                return true;
    return false;
}

// The blocks of a page from its tags and text, with the open elements kept as a stack of small
// numbers (no tree): an end tag closes what HTML would close with it, a start tag closes the
// paragraph, list item, term or cell it cannot sit in, and a block inside a block keeps the outer
// block's own text as blocks of their own before and after it.
class ArticleCollector {
public:
    ArticleCollector() : names_(MAX_TAG_NAMES) {
        for (const QSet<QString> *known : {&BLOCK_TAGS, &SKIPPED_TAGS, &PREFERRED_TAGS, &PARAGRAPH_CLOSERS})
            for (const QString &tag : *known) tag_id(tag);
        const auto id = [this](const char *tag) { return tag_id(QString::fromLatin1(tag)); };
        known_ = {id("p"),  id("li"), id("dt"), id("dd"),   id("td"),      id("th"),     id("tr"),    id("table"),
                  id("ul"), id("ol"), id("dl"), id("menu"), id("caption"), id("button"), id("object")};
    }

    void start(const QString &tag, const Attributes &attributes) {
        if (!INLINE_TAGS.contains(tag)) add(QStringLiteral(" "));
        if (tag == QLatin1String("br")) {
            // Two line breaks in a row end a paragraph of a page written without paragraphs.
            if (after_break_) flush_capture();
            after_break_ = true;
        }
        if (!VOID_TAGS.contains(tag)) open(tag, unseen_or_furniture(tag, attributes));
        if (tag == QLatin1String("title")) {
            in_title_ = true;
            title_pieces_.clear();
        } else if (tag == QLatin1String("meta")) {
            QString key = attribute(attributes, "property");
            if (key.isEmpty()) key = attribute(attributes, "name");
            if (key.isEmpty()) key = attribute(attributes, "itemprop");
            const QString content = attribute(attributes, "content");
            if (!key.isEmpty() && !content.isEmpty()) page_.meta.insert(key.toLower(), content.trimmed());
        } else if (tag == QLatin1String("link")) {
            const QStringList rel =
                attribute(attributes, "rel").toLower().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
            if (rel.contains("canonical")) page_.canonical_link = attribute(attributes, "href").trimmed();
            if (rel.contains("license")) page_.license_link = attribute(attributes, "href").trimmed();
        } else if (tag == QLatin1String("script")) {
            in_json_ld_ = has_attribute(attributes, "type") &&
                          attribute(attributes, "type").trimmed().compare("application/ld+json", Qt::CaseInsensitive) ==
                              0;
            json_ld_text_.clear();
        }
    }

    void end(const QString &tag) {
        if (!INLINE_TAGS.contains(tag)) add(QStringLiteral(" "));
        const int id = tag_id(tag);
        if (is_heading(tag)) {
            // Any heading's end tag closes the open heading, whatever its level.
            int at = -1;
            for (const QString &h : {"h1", "h2", "h3", "h4", "h5", "h6"}) at = std::max(at, top_of(tag_id(h)));
            if (at >= 0) close_to(at);
        } else if (top_of(id) >= 0) {
            close_to(top_of(id));
        }
        if (tag == QLatin1String("title") && in_title_) {
            page_.title = title_pieces_.join(u' ').simplified();
            in_title_ = false;
        }
        if (tag == QLatin1String("script") && in_json_ld_) {
            read_json_ld(json_ld_text_);
            in_json_ld_ = false;
        }
    }

    void text(const QString &text) {
        if (after_break_ && !text.trimmed().isEmpty()) after_break_ = false;
        add(text);
        if (in_title_) title_pieces_.append(text);
    }
    void raw_text(const QString &text) {
        if (in_json_ld_) json_ld_text_ += text;
        else this->text(text);
    }

    ParsedArticlePage finish() {
        if (!stack_.empty()) close_to(0);
        flush_capture(); // the text outside every block
        // Main or article is the article when it holds the page's text, not when it is a teaser
        // or a box beside a story written in divs.
        const bool preferred = !preferred_.isEmpty() && preferred_text_ * 2 >= fallback_text_;
        page_.blocks = preferred ? preferred_ : fallback_;
        for (qsizetype i = 0; i < page_.blocks.size(); ++i) page_.blocks[i].ordinal = int(i) + 1;
        return std::move(page_);
    }

private:
    void read_json_ld(const QString &text) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError) return;
        std::queue<QJsonValue> queue;
        if (document.isArray())
            for (const QJsonValue &item : document.array()) queue.push(item);
        else queue.push(document.object());
        while (!queue.empty()) {
            const QJsonValue value = queue.front();
            queue.pop();
            if (!value.isObject()) continue;
            const QJsonObject object = value.toObject();
            if (object.value("@graph").isArray())
                for (const QJsonValue &item : object.value("@graph").toArray()) queue.push(item);
            const QJsonValue type = object.value("@type");
            QStringList types;
            if (type.isString()) types << type.toString();
            else if (type.isArray())
                for (const QJsonValue &t : type.toArray())
                    if (t.isString()) types << t.toString();
            for (const QString &t : types)
                if (ARTICLE_TYPES.contains(t.toLower())) {
                    page_.json_ld_articles.append(object);
                    break;
                }
        }
    }

    static bool is_heading(const QString &tag) {
        return tag.size() == 2 && tag[0] == u'h' && tag[1] >= u'1' && tag[1] <= u'6';
    }

    int tag_id(const QString &tag) {
        const auto it = ids_.constFind(tag);
        if (it != ids_.cend()) return *it;
        // Pages may invent any number of tag names; past this many they share one nameless number
        // (the names that matter here are known from the start).
        if (ids_.size() >= MAX_TAG_NAMES - 1) return MAX_TAG_NAMES - 1;
        const int id = int(ids_.size());
        ids_.insert(tag, id);
        names_[size_t(id)] = tag;
        return id;
    }
    // The position of the innermost open element with this number, -1 when none is open.
    int top_of(int id) const {
        const std::vector<int> &open = open_at_[size_t(id)];
        return open.empty() ? -1 : open.back();
    }
    // Whether an element of these numbers opened after position `at` (a nested list or table).
    bool opened_after(int at, std::initializer_list<int> ids) const {
        for (int id : ids)
            if (top_of(id) > at) return true;
        return false;
    }
    void close_if_open(int id, std::initializer_list<int> scope) {
        const int at = top_of(id);
        if (at >= 0 && !opened_after(at, scope)) close_to(at);
    }

    void open(const QString &tag, bool unseen) {
        const Known &k = known_;
        if (PARAGRAPH_CLOSERS.contains(tag)) close_if_open(k.p, {k.table, k.td, k.th, k.caption, k.button, k.object});
        if (tag == QLatin1String("li")) close_if_open(k.li, {k.ul, k.ol, k.menu, k.table});
        if (tag == QLatin1String("dt") || tag == QLatin1String("dd")) {
            close_if_open(k.dt, {k.dl, k.table});
            close_if_open(k.dd, {k.dl, k.table});
        }
        if (tag == QLatin1String("td") || tag == QLatin1String("th") || tag == QLatin1String("tr")) {
            close_if_open(k.td, {k.table});
            close_if_open(k.th, {k.table});
        }
        if (tag == QLatin1String("tr")) close_if_open(k.tr, {k.table});
        if (is_heading(tag) && !stack_.empty() && is_heading(names_[size_t(stack_.back())]))
            close_to(int(stack_.size()) - 1);

        const int id = tag_id(tag);
        const int at = int(stack_.size());
        // A page's header inside its article holds the article's title.
        const bool skipped = unseen ||
                             (SKIPPED_TAGS.contains(tag) && !(tag == QLatin1String("header") && preferred_depth_ > 0));
        const bool preferred = PREFERRED_TAGS.contains(tag);
        const bool block = BLOCK_TAGS.contains(tag) && skip_depth_ == 0 && !skipped;
        if (block) flush_capture(); // the outer block's text so far, where it stands
        stack_.push_back(id);
        flags_.push_back(uint8_t((skipped ? SKIPS : 0) | (preferred ? PREFERS : 0)));
        open_at_[size_t(id)].push_back(at);
        if (skipped) ++skip_depth_;
        if (preferred) ++preferred_depth_;
        if (block) captures_.push_back({at, tag, {}});
    }

    // Closes the open elements from the innermost down to position `at`, that one included.
    void close_to(int at) {
        while (int(stack_.size()) > at) {
            const int id = stack_.back();
            const uint8_t flags = flags_.back();
            const int position = int(stack_.size()) - 1;
            stack_.pop_back();
            flags_.pop_back();
            open_at_[size_t(id)].pop_back();
            if (captures_.size() > 1 && captures_.back().position == position) {
                flush_capture();
                captures_.pop_back();
            }
            if ((flags & SKIPS) && skip_depth_ > 0) --skip_depth_;
            if ((flags & PREFERS) && preferred_depth_ > 0) --preferred_depth_;
        }
    }

    void add(const QString &text) {
        if (!captures_.empty() && skip_depth_ == 0) captures_.back().text += text;
    }

    // The innermost open block's text so far becomes a block.
    void flush_capture() {
        if (captures_.empty()) return;
        Capture &c = captures_.back();
        const QString text = clean_stored_text(c.text).simplified();
        c.text.clear();
        // A block of no word ("|" between links, "* * *") says nothing.
        if (std::none_of(text.cbegin(), text.cend(), [](QChar ch) { return ch.isLetterOrNumber(); })) return;
        QList<ArticleBlock> &list = preferred_depth_ > 0 ? preferred_ : fallback_;
        if (!is_heading(c.tag)) (preferred_depth_ > 0 ? preferred_text_ : fallback_text_) += text.size();
        list.append(
            {is_heading(c.tag) ? QStringLiteral("heading") : QStringLiteral("paragraph"), text, int(list.size()) + 1});
    }

    struct Capture {
        int position = 0;
        QString tag;
        QString text;
    };

    static constexpr int MAX_TAG_NAMES = 4096;

    static constexpr uint8_t SKIPS = 1, PREFERS = 2;

    ParsedArticlePage page_;
    QList<ArticleBlock> preferred_, fallback_;
    qsizetype preferred_text_ = 0, fallback_text_ = 0; // characters of their paragraphs
    int skip_depth_ = 0, preferred_depth_ = 0;
    std::vector<int> stack_;
    std::vector<uint8_t> flags_; // of each open element: whether it skips, whether it is preferred
    QHash<QString, int> ids_;
    std::vector<QString> names_;
    std::vector<std::vector<int>> open_at_ = std::vector<std::vector<int>>(MAX_TAG_NAMES);
    // The numbers of the tags the closing rules name.
    struct Known {
        int p, li, dt, dd, td, th, tr, table, ul, ol, dl, menu, caption, button, object;
    } known_{};
    // The blocks being read, innermost last, above the page's own text outside every block.
    std::vector<Capture> captures_{Capture{-1, QString(), QString()}};
    QStringList title_pieces_;
    bool in_title_ = false, in_json_ld_ = false, after_break_ = false;
    QString json_ld_text_;
};

bool is_name_char(QChar c) { return !c.isSpace() && c != u'/' && c != u'>' && c != u'=' && c != u'\0'; }

// One start tag from just after "<": its name, attributes and whether it closed itself; `i` ends
// past its ">".
QString read_start_tag(const QString &html, qsizetype &i, Attributes &attributes, bool &self_closing) {
    const qsizetype n = html.size();
    qsizetype start = i;
    while (i < n && is_name_char(html[i])) ++i;
    const QString tag = html.mid(start, i - start).toLower();
    self_closing = false;
    while (i < n && html[i] != u'>') {
        if (html[i].isSpace()) {
            ++i;
            continue;
        }
        if (html[i] == u'/') {
            self_closing = i + 1 < n && html[i + 1] == u'>';
            ++i;
            continue;
        }
        start = i;
        while (i < n && is_name_char(html[i])) ++i;
        if (i == start) ++i; // a stray "="
        const QString name = html.mid(start, i - start).toLower();
        while (i < n && html[i].isSpace()) ++i;
        QString value;
        if (i < n && html[i] == u'=') {
            ++i;
            while (i < n && html[i].isSpace()) ++i;
            if (i < n && (html[i] == u'"' || html[i] == u'\'')) {
                const QChar quote = html[i++];
                const qsizetype close = html.indexOf(quote, i);
                const qsizetype stop = close < 0 ? n : close;
                value = html.mid(i, stop - i);
                i = close < 0 ? n : close + 1;
            } else {
                start = i;
                while (i < n && !html[i].isSpace() && html[i] != u'>') ++i;
                value = html.mid(start, i - start);
            }
            value = decode_html_references(value);
        }
        if (!name.isEmpty()) attributes.append({name, value});
    }
    if (i < n) ++i;
    return tag;
}

} // namespace

QString decode_html_references(const QString &text) {
    if (!text.contains(u'&')) return text;
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        if (text[i] != u'&') {
            out += text[i++];
            continue;
        }
        qsizetype j = i + 1;
        if (j < n && text[j] == u'#') {
            ++j;
            const bool hex = j < n && (text[j] == u'x' || text[j] == u'X');
            if (hex) ++j;
            const qsizetype digits = j;
            while (j < n && (hex ? is_hex(text[j]) : text[j].isDigit()) && text[j].unicode() < 128) ++j;
            if (j == digits) {
                out += text[i++];
                continue;
            }
            bool ok = false;
            const QString number = text.mid(digits, j - digits);
            quint64 code = number.size() > 8 ? 0x110000 : number.toULongLong(&ok, hex ? 16 : 10);
            if (number.size() <= 8 && !ok) code = 0x110000;
            out += numeric_reference(code);
            if (j < n && text[j] == u';') ++j;
            i = j;
            continue;
        }
        while (j < n && j - i - 1 < 32 && !is_reference_stop(text[j])) ++j;
        if (j < n && text[j] == u';') ++j;
        const QString name = text.mid(i + 1, j - i - 1);
        const auto &table = named_references();
        if (const auto found = table.constFind(name); found != table.cend()) {
            out += *found;
            i = j;
            continue;
        }
        bool replaced = false;
        for (qsizetype length = name.size() - 1; length > 1; --length) {
            if (const auto prefix = table.constFind(name.left(length)); prefix != table.cend()) {
                out += *prefix;
                i += 1 + length;
                replaced = true;
                break;
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

ParsedArticlePage parse_article_html(const QString &html) {
    ArticleCollector collector;
    const qsizetype n = html.size();
    qsizetype i = 0, text_start = 0;
    const auto flush_text = [&](qsizetype end) {
        if (end > text_start) collector.text(decode_html_references(html.mid(text_start, end - text_start)));
    };
    while (i < n) {
        if (html[i] != u'<' || i + 1 >= n) {
            ++i;
            continue;
        }
        const QChar next = html[i + 1];
        if (next == u'!' || next == u'?') {
            flush_text(i);
            const bool comment = html.mid(i, 4) == QLatin1String("<!--");
            const qsizetype close = comment ? html.indexOf(QLatin1String("-->"), i + 4) : html.indexOf(u'>', i + 2);
            i = close < 0 ? n : close + (comment ? 3 : 1);
            text_start = i;
        } else if (next == u'/' && i + 2 < n && html[i + 2].isLetter()) {
            flush_text(i);
            qsizetype j = i + 2;
            while (j < n && is_name_char(html[j])) ++j;
            const QString tag = html.mid(i + 2, j - i - 2).toLower();
            const qsizetype close = html.indexOf(u'>', j);
            i = close < 0 ? n : close + 1;
            text_start = i;
            collector.end(tag);
        } else if (next.isLetter()) {
            flush_text(i);
            i += 1;
            Attributes attributes;
            bool self_closing = false;
            const QString tag = read_start_tag(html, i, attributes, self_closing);
            collector.start(tag, attributes);
            text_start = i;
            if (self_closing) {
                collector.end(tag);
            } else if (tag == QLatin1String("script") || tag == QLatin1String("style")) {
                // Raw text up to the matching end tag, references left as they are.
                const qsizetype close = html.indexOf("</" + tag, i, Qt::CaseInsensitive);
                const qsizetype stop = close < 0 ? n : close;
                collector.raw_text(html.mid(i, stop - i));
                i = stop;
                text_start = i;
            }
        } else {
            ++i;
        }
    }
    flush_text(n);
    return collector.finish();
}

QString json_ld_person_name(const QJsonValue &value) {
    if (value.isString()) return value.toString().trimmed();
    if (value.isObject()) {
        const QJsonValue name = value.toObject().value("name");
        return name.isString() ? name.toString().trimmed() : QString();
    }
    if (value.isArray()) {
        QStringList names;
        for (const QJsonValue &item : value.toArray())
            if (const QString name = json_ld_person_name(item); !name.isEmpty()) names << name;
        return names.join(QStringLiteral(", "));
    }
    return {};
}

} // namespace eklo::knowledge
