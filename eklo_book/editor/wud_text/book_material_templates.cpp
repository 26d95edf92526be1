/*
 * Applies a book's material layouts to its text, diagram captions and import checks.
 * material_layout picks the layout for a page, from the owner's block if it covers the page and
 * otherwise from the stored profile, and the other page functions read that layout's template.
 * Templates, page assignments and import history share one profile in the editor settings; it is
 * loaded anew on a call and written back whole by save_style_rules and record_material_import. A
 * page without a layout passes through unchanged. The text functions work line by line, keeping
 * the style prefix apart from the body.
 */
#include "eklo_book/editor/wud_text/book_material_templates.h"

#include "eklo_book/editor/profiles/caption_placement.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/styles/paragraph_style.h"
#include "eklo_core/errors.h"

#include <QRegularExpression>

#include <set>

namespace eklo::book::editor::book_material_structure {

namespace {

namespace dp = diagram_profiles;
namespace styles = book_text_styles;

constexpr auto RX = QRegularExpression::UseUnicodePropertiesOption;

// A missing template or a value of another type gives an empty object, so callers can read options
// from the result without checking first.
QJsonObject template_of(const QJsonObject &profile, const QString &layout) {
    return profile.value("templates").toObject().value(layout).toObject();
}

// Both ends of the block count as inside. A block whose layout is not one of the known keys is
// ignored, so its pages fall back to their stored assignment.
bool inside_block(const MaterialOwner &owner, int page) {
    return owner.block && owner.block->first <= page && page <= owner.block->last &&
           LAYOUT_KEYS().contains(owner.block->layout);
}

QString book_rules_key(const MaterialOwner &owner) {
    return QStringLiteral("wud_pdf_style_rules_%1").arg(owner.viewer.book_id);
}

// Exactly two characters: "D1" passes, while "D" and "D10" do not.
bool is_d_style(const QString &style) { return style.size() == 2 && style.startsWith(u'D'); }

// The line's text without emphasis marks and link tokens, as the caption recogniser reads it.
QString plain(const QString &body) {
    // The long alternative stands first so that digits and colon go together with the at sign:
    // "@DIAGRAM12:*Diagram 3*@" becomes "Diagram 3" once the marks are removed too.
    static const QRegularExpression token(QStringLiteral("@DIAGRAM\\d+:|@"),
                                          RX | QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression marks(QStringLiteral("[*_`]"), RX);
    QString out = body;
    out.remove(token).remove(marks);
    return out.trimmed();
}

// Aliases already in the list are skipped, so the order of the existing ones stays and none is
// added twice.
void append_aliases(QJsonObject &kind, const QStringList &aliases) {
    QJsonArray list = kind.value("aliases").toArray();
    for (const QString &alias : aliases)
        if (!list.contains(alias)) list.append(alias);
    kind["aliases"] = list;
}

// One line and its end ("\n" or nothing for the last line).
QList<std::pair<QString, QString>> lines_of(const QString &text) {
    // Joining every line with its end restores the text exactly: "a\nb" gives ("a", "\n") and
    // ("b", ""). A final line break adds no empty line after it, and an empty text gives an empty
    // list.
    QList<std::pair<QString, QString>> lines;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype end = text.indexOf(u'\n', at);
        if (end < 0) {
            lines << std::pair{text.mid(at), QString()};
            break;
        }
        lines << std::pair{text.mid(at, end - at), QStringLiteral("\n")};
        at = end + 1;
    }
    return lines;
}

} // namespace

// The block wins over the stored assignment and needs no profile. Callers that go through many
// pages pass the profile they hold, which saves loading it once per page.
std::optional<QString> material_layout(const MaterialOwner &owner, int page,
                                       const std::optional<QJsonObject> &profile) {
    if (inside_block(owner, page)) return owner.block->layout;
    const QJsonObject loaded = profile ? *profile : load_profile(owner.viewer);
    const QString layout =
        loaded.value("pages").toObject().value(QString::number(page)).toObject().value("layout").toString();
    if (!LAYOUT_KEYS().contains(layout)) return std::nullopt;
    return layout;
}

// The block's template rules replace the book-wide ones as soon as the key is present, even with
// an empty array. Only a template without the key falls through to the book setting.
QJsonArray style_rules(const MaterialOwner &owner) {
    if (owner.block && LAYOUT_KEYS().contains(owner.block->layout)) {
        const QJsonObject entry = template_of(load_profile(owner.viewer), owner.block->layout);
        if (entry.contains("style_rules")) return entry.value("style_rules").toArray();
    }
    if (!owner.viewer.settings_manager) return {};
    return owner.viewer.settings_manager->get(book_rules_key(owner)).toArray();
}

// For a block this asks whether its template has a list of its own, so an empty list counts and
// book-wide rules do not. Without a block, the book-wide list must hold at least one rule.
bool has_style_rules(const MaterialOwner &owner) {
    if (owner.block && LAYOUT_KEYS().contains(owner.block->layout))
        return template_of(load_profile(owner.viewer), owner.block->layout).contains("style_rules");
    return !style_rules(owner).isEmpty();
}

// With a valid block the rules go into its layout template and thus affect all pages of that
// layout, not just the block. Otherwise they go to the book-wide key, and a missing settings
// manager or a failed write throws.
void save_style_rules(const MaterialOwner &owner, const QJsonArray &rules) {
    if (owner.block && LAYOUT_KEYS().contains(owner.block->layout)) {
        QJsonObject profile = load_profile(owner.viewer);
        // QJsonObject::value returns copies, so the edited entry has to be put back into the
        // templates and these into the profile; leaving out either step would lose the change.
        QJsonObject templates = profile.value("templates").toObject();
        QJsonObject entry = templates.value(owner.block->layout).toObject();
        entry["style_rules"] = rules;
        templates[owner.block->layout] = entry;
        profile["templates"] = templates;
        save_profile(owner.viewer, profile);
        return;
    }
    if (!owner.viewer.settings_manager)
        throw core::RuntimeError(QStringLiteral("The book editor settings are unavailable."));
    if (!owner.viewer.settings_manager->set(book_rules_key(owner), rules))
        throw core::OSError(owner.viewer.settings_manager->last_error());
}

// Builds one chapter per page that has a layout, each with first and last set to that page, and
// gives its caption types the styles of the page's template. The result is a new profile; nothing
// is stored.
std::optional<QJsonObject> generator_diagram_profile(const MaterialOwner &owner,
                                                     const std::optional<QJsonObject> &book_profile) {
    const QJsonObject base = book_profile ? *book_profile : dp::defaults();
    const QJsonObject profile = load_profile(owner.viewer);
    std::set<int> pages;
    // Keys that are not positive numbers are skipped. The set merges the assigned pages with the
    // block's pages, so a page in both gets one chapter, and the chapters come out in page order.
    for (const QString &key : profile.value("pages").toObject().keys())
        if (bool ok = false; key.toInt(&ok) > 0 && ok) pages.insert(key.toInt());
    if (owner.block)
        for (int page = owner.block->first; page <= owner.block->last; ++page) pages.insert(page);
    QJsonArray page_chapters;
    for (const int page : pages) {
        const std::optional<QString> layout = material_layout(owner, page, profile);
        if (!layout) continue;
        const QJsonObject entry = template_of(profile, *layout);
        QJsonObject chapter = dp::effective(base, page);
        // An unchanged result is the whole book profile, whose chapter lists must not be nested
        // inside a chapter of one page.
        if (chapter == base) {
            chapter.remove("chapters");
            chapter.remove("chapter_ranges");
        }
        if (!chapter.contains("id")) chapter["id"] = "book";
        chapter["first"] = page;
        chapter["last"] = page;
        const QJsonObject positions = entry.value("position_options").toObject();
        QJsonArray kinds;
        for (const QJsonValue &value : chapter.value("types").toArray()) {
            QJsonObject kind = value.toObject();
            const QString role = kind.value("role").toString();
            if (role != QLatin1String("reference")) {
                // In a description every type but references takes the base style. In other
                // layouts only task, base and figure do, so a type with the role "diagram" gets
                // the variant style there.
                const bool base_part = *layout == QLatin1String("description") || role == QLatin1String("task") ||
                                       role == QLatin1String("base") || role == QLatin1String("figure");
                kind["text_style"] = entry.value(base_part ? "base_style" : "variant_style").toString();
                if (*layout == QLatin1String("examples")) {
                    if (role == QLatin1String("base")) append_aliases(kind, {"Запись партии", "Позиция"});
                    if (role == QLatin1String("diagram")) append_aliases(kind, {"Вариант", "Варіант", "Variation"});
                }
                // These two switches work in any layout. In examples the first alias may already
                // have been added above, and append_aliases then leaves it out.
                if (positions.value("base_game_record").toBool() && role == QLatin1String("base")) {
                    append_aliases(kind, {"Запись партии", "Game record"});
                    kind["number_mode"] = "optional";
                }
                if (positions.value("variant_continuation").toBool() && role == QLatin1String("diagram")) {
                    append_aliases(kind, {"Продолжение партии", "Продолжение", "Continuation of game", "Continuation"});
                    kind["number_mode"] = "optional";
                }
            }
            kinds.append(kind);
        }
        chapter["types"] = kinds;
        page_chapters.append(chapter);
    }
    // No page has a layout, so the caller gets its own profile back, or none if it passed none,
    // rather than the defaults.
    if (page_chapters.isEmpty()) return book_profile;
    QJsonObject result = base;
    // The page chapters stand ahead of the book's own. chapter_ranges keeps the book's real
    // chapters, and a list already present is retained, so passing this result in again does not
    // turn the one-page chapters into ranges.
    QJsonArray chapters = page_chapters;
    for (const QJsonValue &chapter : base.value("chapters").toArray()) chapters.append(chapter);
    result["chapters"] = chapters;
    result["chapter_ranges"] = base.contains("chapter_ranges") ? base.value("chapter_ranges") : base.value("chapters");
    return result;
}

// Tells whether the saved text was imported under another layout than the page has now. A recorded
// import in this language decides alone; only without one are the styles of the diagram lines
// examined.
bool material_import_changed(const MaterialOwner &owner, int page, const QString &saved_text, const QString &language) {
    const QJsonObject profile = load_profile(owner.viewer);
    const std::optional<QString> layout = material_layout(owner, page, profile);
    if (!layout) return false;
    const QJsonObject history = profile.value("imported_layouts").toObject().value(language).toObject();
    if (history.contains(QString::number(page))) return history.value(QString::number(page)).toString() != *layout;
    const QJsonObject entry = template_of(profile, *layout);
    const QStringList own{entry.value("base_style").toString(), entry.value("variant_style").toString()};
    QStringList others;
    for (const QString &other : LAYOUT_KEYS())
        if (other != *layout)
            others << template_of(profile, other).value("base_style").toString()
                   << template_of(profile, other).value("variant_style").toString();
    // Collects the D styles on diagram lines that the current template does not use.
    std::set<QString> foreign;
    for (const auto &[line, end] : lines_of(saved_text)) {
        if (!line.contains(QStringLiteral("@DIAGRAM"))) continue;
        const QString style = styles::paragraph_style(line).style;
        if (is_d_style(style) && !own.contains(style)) foreign.insert(style);
    }
    if (foreign.empty()) return false;
    // Every foreign style must belong to another template. If this template uses D1 and D2 and
    // another D3 and D4, a page with D3 counts as changed, but one with D3 and D9 does not when no
    // template has D9.
    return std::all_of(foreign.begin(), foreign.end(), [&](const QString &style) { return others.contains(style); });
}

// Remembers, per language, the layout each page was imported with, for material_import_changed to
// compare later. Pages without a layout keep their earlier record, and the settings are written
// only if some record differs.
void record_material_import(const MaterialOwner &owner, const QList<std::pair<int, QString>> &entries,
                            const QString &language) {
    QJsonObject profile = load_profile(owner.viewer);
    QJsonObject history = profile.value("imported_layouts").toObject();
    QJsonObject pages = history.value(language).toObject();
    bool changed = false;
    for (const auto &[page, text] : entries) {
        const std::optional<QString> layout = material_layout(owner, page, profile);
        if (!layout || pages.value(QString::number(page)).toString() == *layout) continue;
        pages[QString::number(page)] = *layout;
        changed = true;
    }
    if (!changed) return;
    history[language] = pages;
    profile["imported_layouts"] = history;
    save_profile(owner.viewer, profile);
}

QString apply_material_styles(const MaterialOwner &owner, const QString &text, int page,
                              const std::optional<QJsonObject> &profile, bool force) {
    const QJsonObject material = load_profile(owner.viewer);
    const std::optional<QString> layout = material_layout(owner, page, material);
    if (!layout) return text;
    const QJsonObject entry = template_of(material, *layout);
    // Without an explicit choice by the owner, D styles already on diagram links are kept; force
    // overrides that choice.
    const bool preserve = !force && owner.preserve.value_or(true);
    const std::optional<QJsonObject> scope = profile ? std::optional(dp::effective(*profile, page)) : std::nullopt;
    static const QRegularExpression link(QStringLiteral("^[*_ \\t]*@DIAGRAM\\d+:"), RX);
    static const QRegularExpression task(QStringLiteral("^[*_ \\t]*(?:Задача|Пример из практики)\\s+\\d"),
                                         RX | QRegularExpression::CaseInsensitiveOption);
    static const QStringList lower_headings{"H2", "H3", "H4", "H5", "H6"};
    const QString heading = entry.value("heading_style").toString();
    const QString body_style = entry.value("body_style").toString();
    QString out;
    for (const auto &[line, end] : lines_of(text)) {
        const styles::LineStyle style = styles::paragraph_style(line);
        const QString body = line.mid(style.prefix_length);
        QString chosen;
        // The first matching branch decides. A link with a kept D style fits none of the later
        // branches either, so its line stays as it is.
        if (link.match(body).hasMatch() && !(is_d_style(style.style) && preserve)) {
            chosen = entry.value("base_style").toString();
            if (scope)
                for (const dp::CaptionHit &hit : dp::matches(plain(body), *scope))
                    if (hit.start == 0) {
                        // The template's base style is only the fallback: a caption recognised at
                        // the very start of the line takes the style of its own type, while a hit
                        // further on is a mention in the text.
                        chosen = dp::text_style(hit.kind);
                        break;
                    }
        } else if (!is_d_style(style.style) && task.match(plain(body)).hasMatch()) {
            // Task titles become headings whatever their present style, unless that is a D style:
            // "Задача 12" matches, "Задача" without a number does not.
            chosen = heading;
        } else if (lower_headings.contains(style.style) && !entry.contains("style_rules")) {
            // A template with its own style rules, even an empty list, keeps the subheading levels
            // found in the text.
            chosen = heading;
        } else if (style.style == QLatin1String("Body") && !body.trimmed().isEmpty() &&
                   body_style != QLatin1String("Body")) {
            chosen = body_style;
        }
        // An empty choice, also from a template that lacks the style, leaves the line with its old
        // prefix. Otherwise the new prefix replaces the old one and the body is untouched.
        out += (chosen.isEmpty() ? line : styles::style_prefix(chosen) + body) + end;
    }
    return out;
}

// Decides whether a short title after a diagram link belongs inside it. With a fitting caption
// type, "@DIAGRAM12:Diagram 3@. White wins" becomes "@DIAGRAM12:Diagram 3. White wins@".
QString apply_material_caption_policy(const MaterialOwner &owner, const QString &text, int page,
                                      const std::optional<QJsonObject> &profile) {
    const QJsonObject material = load_profile(owner.viewer);
    const std::optional<QString> layout = material_layout(owner, page, material);
    if (!layout) return text;
    const QJsonObject import = template_of(material, *layout).value("import_options").toObject();
    const std::optional<QJsonObject> scope = profile ? std::optional(dp::effective(*profile, page)) : std::nullopt;
    // A missing option counts as on for every layout but description. When it is off, titles are
    // limited to length 0 and the joining below is skipped.
    if (!import.value("title_in_link").toBool(*layout != QLatin1String("description")))
        return caption_placement::limit_diagram_caption_titles(text, scope, 0);
    if (import.value("caption_outside").toBool()) return text;
    if (!scope) return text;
    const int limit = import.value("title_limit").toInt(40);
    static const QRegularExpression token(QStringLiteral("^@DIAGRAM(\\d+):([^@\\n]*)@"),
                                          RX | QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression rest(QStringLiteral("^[\\s.:]*$"), RX);
    static const QRegularExpression lead(QStringLiteral("^[ \\t]*[.:–—-]"), RX);
    static const QRegularExpression trim_ends(QStringLiteral("^[\\s.:–—-]+|[\\s.:–—-]+$"), RX);
    QString out;
    for (const auto &[line, end] : lines_of(text)) {
        const styles::LineStyle style = styles::paragraph_style(line);
        const QString body = line.mid(style.prefix_length);
        const auto m = token.match(body);
        QString result = line;
        if (m.hasMatch()) {
            const QString label = m.captured(2);
            const QString tail = body.mid(m.capturedEnd());
            const QString label_plain = plain(label);
            const QList<dp::CaptionHit> hits = dp::matches(label_plain, *scope);
            // The label must be a single caption from its first character on, followed by nothing
            // but spaces, dots or colons. A label that already holds a title is therefore not
            // extended again.
            bool one_caption = hits.size() == 1 && hits.front().start == 0;
            if (one_caption) {
                // The end of the hit is applied to code points, not to QString's UTF-16 units,
                // where a character outside the basic plane takes two. The minimum keeps the start
                // within the label.
                const QList<uint> points = label_plain.toUcs4();
                const qsizetype from = std::min<qsizetype>(hits.front().end, points.size());
                const QString after = QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()) + from,
                                                        points.size() - from);
                one_caption = rest.match(after).hasMatch();
            }
            QString title = plain(tail);
            title.remove(trim_ends);
            static const QRegularExpression final_mark(QStringLiteral("[.!?;]$"), RX);
            // The tail must open with a separator and leave a title of at most the limit, 40 by
            // default. The closing mark is tested on the untrimmed tail, because trimming would
            // hide a final dot: ". White wins." reads as a sentence and stays outside the link.
            if (one_caption && lead.match(tail).hasMatch() && !title.isEmpty() && title.size() <= limit &&
                !title.contains(u'@') && !title.contains(u'`') && !final_mark.match(plain(tail)).hasMatch())
                result = line.left(style.prefix_length) + QStringLiteral("@DIAGRAM") + m.captured(1) + u':' + label +
                         tail + u'@';
        }
        out += result + end;
    }
    return out;
}

} // namespace eklo::book::editor::book_material_structure
