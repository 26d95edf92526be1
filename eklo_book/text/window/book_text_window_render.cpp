// The renderer of the book text window: one stored page text laid into a text widget.
#include "eklo_book/editor/profiles/caption_placement.h"
#include "eklo_book/editor/profiles/diagram_links.h"
#include "eklo_book/editor/profiles/diagram_profile_store.h"
#include "eklo_book/markup/go_symbols.h"
#include "eklo_book/markup/symbol_canvas.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/styles/inline_links.h"
#include "eklo_book/styles/paragraph_style.h"
#include "eklo_book/styles/style_profile.h"
#include "eklo_book/styles/style_tags.h"
#include "eklo_book/text/text_patterns.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_book/text/window/ocr_editor_adapters.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/tagged_text.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>

namespace eklo::book {

// Lays one page text into a text widget as tagged runs and embedded widgets.
// _insert_markup_to_widget prepares the reference context, splits the text into lines and picks a
// paragraph tag for each. The line's body then goes down through pictures, underline and emphasis,
// tokens, diagram references and stones, and the text between hits is passed on with the tags
// gathered so far. Pieces are appended at the widget's end, so they must be inserted in text
// order. The stages share the diagram list, the reference context and the active style, which have
// to be set before the first insertion.
Q_DECLARE_LOGGING_CATEGORY(text_window_log)

namespace {

QImage diagram_icon() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(QColor(QStringLiteral("#D6B279")));
    const QRgb line = QColor(QStringLiteral("#8C5C2F")).rgb();
    // Each offset gives one column and one row, so the square carries a grid of four by four
    // lines, 4 pixels apart.
    for (const int at : {2, 6, 10, 14})
        for (int i = 0; i < 16; ++i) {
            image.setPixel(at, i, line);
            image.setPixel(i, at, line);
        }
    return image;
}

QImage page_icon() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(QColor(QStringLiteral("#3C7DD9")));
    QPainter painter(&image);
    // Rectangles with the second corner excluded.
    const auto fill = [&](int x0, int y0, int x1, int y1) { painter.fillRect(x0, y0, x1 - x0, y1 - y0, Qt::white); };
    // The bars climb one pixel per step while their left edge moves in by one: k = 0 covers x 4 to
    // 10 and y 7 to 8, k = 3 covers x 7 to 10 and y 4 to 5.
    for (int k = 0; k <= 3; ++k) fill(4 + k, 7 - k, 11, 9 - k);
    fill(10, 5, 14, 11);
    fill(3, 6, 5, 10);
    return image;
}

// The simple heading forms of a paragraph without a style profile: (tag, body without the marks).
std::pair<QString, QString> simple_heading(const QString &body) {
    // Three to six hashes share one tag, so "#### Ko" gives markup_h3 and "Ko". Seven hashes match
    // none of the forms and stay in the text as written.
    static const QRegularExpression h3(QStringLiteral("^#{3,6}\\s+(.*)$"));
    if (const auto m = h3.match(body); m.hasMatch()) return {QStringLiteral("markup_h3"), m.captured(1).trimmed()};
    if (body.startsWith(QLatin1String("## "))) return {QStringLiteral("markup_h2"), body.mid(3).trimmed()};
    if (body.startsWith(QLatin1String("# "))) return {QStringLiteral("markup_h1"), body.mid(2).trimmed()};
    if (body.startsWith(QLatin1String("> "))) return {QStringLiteral("markup_note"), body.mid(2).trimmed()};
    return {QString(), body};
}

QString emphasis_tag(const QString &span) {
    // The longest mark is tested first, because a span that starts with "***" also starts with
    // "**".
    if (span.startsWith(QLatin1String("***"))) return QStringLiteral("markup_bold_italic");
    if (span.startsWith(QLatin1String("**"))) return QStringLiteral("markup_bold");
    return QStringLiteral("markup_italic");
}

// Counts the leading asterisks, three at most. Callers cut the same number from both ends:
// "**ab**" gives 2 and leaves "ab".
int mark_length(const QString &span) {
    int n = 0;
    while (n < 3 && n < span.size() && span.at(n) == QLatin1Char('*')) ++n;
    return n;
}

} // namespace

QString bold_only_emphasis_key(qint64 book_id) {
    // The book's id is part of the key, so each book keeps its own choice.
    return QStringLiteral("text_window_bold_only_emphasis_%1").arg(book_id);
}

// The first button's font decides the width, which is then kept for later buttons; a button with
// another font gets the same width. Zero means not measured yet.
int BookTextWindow::_embedded_button_width(const QWidget *button) {
    // Six characters of the button's font and the icon.
    if (button_width_ == 0) button_width_ = toolkit::width_in_chars(button->font(), 6) + 16;
    return button_width_;
}

bool BookTextWindow::_bold_only_emphasis() const {
    // Without settings or a book the answer is false, and the full emphasis pattern is used.
    if (!viewer.settings_manager || !book_id) return false;
    return settings_flag(viewer.settings_manager->get(bold_only_emphasis_key(*book_id), false));
}

const QImage &BookTextWindow::_get_diagram_icon() {
    // Drawn on first use and kept in the window; the caller gets a reference to that member, so it
    // must not outlive the window.
    if (diagram_icon_.isNull()) diagram_icon_ = diagram_icon();
    return diagram_icon_;
}

const QImage &BookTextWindow::_get_page_icon() {
    if (page_icon_.isNull()) page_icon_ = page_icon();
    return page_icon_;
}

void BookTextWindow::_configure_markup_tags(toolkit::TaggedText *widget, bool selection_actions) {
    if (selection_actions) {
        // The menu's callbacks can run after the window is gone, so they hold a guarded pointer
        // and return an empty string then. Language and book are read when asked for, not when the
        // menu is set up.
        QPointer<BookTextWindow> self(this);
        selection_menu(
            widget, this, [self] { return self ? self->current_language : QString(); },
            [self] { return self && self->book_id ? QString::number(*self->book_id) : QString(); });
    }
    // Sizes are relative to font_size: with 12, the three headings get 16, 13 and 12. Bold and
    // italic are set only when wanted, and a negative spacing leaves that field unset, so the
    // inline tags bring no paragraph spacing of their own.
    const auto style = [&](const char *name, int size_delta, bool bold, bool italic, int above, int below) {
        toolkit::TagStyle s;
        s.family = font_family;
        s.size = font_size + size_delta;
        if (bold) s.bold = true;
        if (italic) s.italic = true;
        if (above >= 0) s.spacing_above = above;
        if (below >= 0) s.spacing_below = below;
        widget->tag_configure(QString::fromLatin1(name), s);
        widget->keep_tag(QString::fromLatin1(name));
    };
    style("markup_h1", 4, true, false, 8, 4);
    style("markup_h2", 1, true, false, 6, 3);
    style("markup_h3", 0, true, false, 0, 0);
    style("markup_bold", 0, true, false, -1, -1);
    style("markup_italic", 0, false, true, -1, -1);
    style("markup_bold_italic", 0, true, true, -1, -1);
    toolkit::TagStyle note;
    note.foreground = QColor(QStringLiteral("#44546A"));
    note.left_margin_first = 18;
    note.left_margin_rest = 18;
    note.spacing_above = 4;
    note.spacing_below = 4;
    widget->tag_configure(QStringLiteral("markup_note"), note);
    widget->keep_tag(QStringLiteral("markup_note"));
}

bool BookTextWindow::_first_mention_only() const {
    // Counts as on when there is no settings manager or no stored value.
    return !viewer.settings_manager ||
           settings_flag(viewer.settings_manager->get(QStringLiteral("diagram_first_mention"), true));
}

void BookTextWindow::_insert_markup_to_widget(toolkit::TaggedText *widget, const QString &page_text) {
    QString text = page_text;
    if (_first_mention_only()) text = editor::caption_placement::keep_first_diagram_link(text);
    // Built before the empty check, so an empty page also replaces the context of the page before
    // it. _insert_plain_text_with_diagram_references reads it later.
    _diagram_reference_context = _reference_context(text);
    if (text.isEmpty()) return;
    // Lines end at LF; a CR before it and the line and paragraph separators count as a line end.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar(0x2028), QLatin1Char('\n'));
    text.replace(QChar(0x2029), QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const bool last = i + 1 == lines.size();
        const QString &body = lines.at(i);
        // Decided anew for each line and cleared after the loop, so one line's choice does not
        // reach later insertions. Without a profile it is false.
        _inline_links_as_text = _book_text_style_profile &&
                                book_text_styles::inline_links_as_text(*_book_text_style_profile, body);
        const book_text_styles::LineStyle line_style = book_text_styles::paragraph_style(body);
        // A book without a saved profile shows the bracket prefixes in the default styles.
        const bool bracket_prefix = line_style.prefix_length > 0 && body.startsWith(QLatin1Char('['));
        if (_book_text_style_profile || bracket_prefix) {
            // The default styles are configured only while the widget has no kept fonts, so styles
            // already set up there are not replaced.
            if (!_book_text_style_profile && book_text_styles::kept_fonts(*widget).isEmpty())
                book_text_styles::configure(*widget, book_text_styles::defaults(), /*set_body=*/false);
            // Must be set before the line is inserted, because _book_inline_style builds its tag
            // names from it.
            if (_book_text_style_profile) _active_book_style = line_style.style;
            const QString tag = book_text_styles::style_tag(line_style.style);
            // Taken before the insertion as fixed text, so it still names the line's first
            // position after the line has grown.
            const QString start = widget->index(QStringLiteral("end-1c")).to_string();
            _insert_inline_markup_to_widget(widget, body.mid(line_style.prefix_length), {tag});
            // The last line gets no newline: "a\nb" puts one after "a" and none after "b".
            if (!last) widget->append_text(QStringLiteral("\n"), {tag});
            // Buttons and stones are embedded without tags, so the whole range is tagged once more
            // to take them in.
            widget->tag_add(tag, start, QStringLiteral("end-1c")); // the text's own final newline stays untagged
            continue;
        }
        // Reached only without a profile and without a bracket prefix; an empty tag means a plain
        // paragraph.
        const auto [tag, stripped] = simple_heading(body);
        _insert_inline_markup_to_widget(widget, stripped, tag.isEmpty() ? QStringList() : QStringList{tag});
        if (!last) widget->append_text(QStringLiteral("\n"), tag.isEmpty() ? QStringList() : QStringList{tag});
    }
    _inline_links_as_text = false;
}

std::optional<BookTextWindow::DiagramReferenceContext> BookTextWindow::_reference_context(const QString &text) {
    DiagramReferenceContext context;
    // A scope already held for the current fill is used as it is; otherwise the profile is loaded
    // for this call.
    context.scope = fill_scope_ ? *fill_scope_ : _page_profile_scope();
    QSet<int> numbers;
    // Diagram numbers start at 1, so number n stands for the item at n - 1.
    for (int n = 1; n <= _diagram_items.size(); ++n) numbers.insert(n);
    context.captions = editor::diagram_links::token_caption_positions(text, context.scope, numbers);
    context.diagrams = _diagram_items;
    return context;
}

QJsonObject BookTextWindow::_page_profile_scope() {
    QJsonObject profile;
    // Reading the profile must not stop the page from showing: a missing book, a missing profile
    // or an exception all lead to the defaults, and the exception is also logged. The call to
    // effective stands outside this guard, so an exception from it reaches the caller.
    try {
        std::optional<QJsonObject> stored;
        if (book_id) {
            editor::diagram_profile_store::ProfileViewer store_viewer;
            store_viewer.book_id = *book_id;
            store_viewer.settings_manager = viewer.settings_manager;
            store_viewer.document_pages = _total_pages().value_or(0);
            stored = editor::diagram_profile_store::load(store_viewer);
        }
        profile = stored ? *stored : editor::diagram_profiles::defaults();
    } catch (const std::exception &e) {
        qCWarning(text_window_log, "Diagram reference profile unavailable; using standard aliases (%s)", e.what());
        profile = editor::diagram_profiles::defaults();
    }
    return editor::diagram_profiles::effective(profile, current_page.value_or(1));
}

QString BookTextWindow::_book_inline_style(toolkit::TaggedText *widget, const QString &style_tag) {
    // Without a profile the shared markup tag is enough. With one, the tag also carries the
    // paragraph style, because the same emphasis can look different in two styles;
    // "markup_bold_italic" contains both words and so sets both flags.
    if (!_book_text_style_profile) return style_tag;
    const QString tag = QStringLiteral("book_inline_%1_%2").arg(_active_book_style, style_tag);
    book_text_styles::apply_inline(*widget, *_book_text_style_profile, _active_book_style, tag,
                                   style_tag.contains(QLatin1String("bold")),
                                   style_tag.contains(QLatin1String("italic")));
    return tag;
}

// Works from the outside in and calls itself on the parts: pictures first, then an underline or
// the emphasis around it, then emphasis alone. Every call gets a shorter text, which ends the
// recursion. The tags of the outer layers travel along in base_tags.
void BookTextWindow::_insert_inline_markup_to_widget(toolkit::TaggedText *widget, const QString &text,
                                                     const QStringList &base_tags) {
    if (text.contains(QLatin1String("@IMAGE:"))) {
        static const QRegularExpression photo(QStringLiteral("@IMAGE:[^@]*@"));
        qsizetype at = 0;
        bool any = false;
        for (auto it = photo.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // A token that does not parse leaves "at" where it was, so it stays in the next piece
            // and is shown as text.
            if (!markup::parse_picture_token(m.captured(0))) continue;
            any = true;
            _insert_inline_markup_to_widget(widget, text.mid(at, m.capturedStart() - at), base_tags);
            _insert_photo_icon(widget, m, base_tags);
            at = m.capturedEnd();
        }
        // With no valid picture nothing has been inserted yet, and the text goes on to the steps
        // below.
        if (any) {
            _insert_inline_markup_to_widget(widget, text.mid(at), base_tags);
            return;
        }
    }
    const qsizetype open = text.indexOf(QLatin1String("<u>"));
    // The closing mark is looked for only after the opening one. An opening mark without its end
    // is not treated as an underline and stays visible.
    const qsizetype close = open >= 0 ? text.indexOf(QLatin1String("</u>"), open + 3) : -1;
    const QRegularExpression &emphasis = _bold_only_emphasis() ? BOLD_ONLY_TOKEN_PATTERN()
                                                               : INLINE_STYLE_TOKEN_PATTERN();
    if (open >= 0 && close >= 0) {
        const QRegularExpressionMatch first = emphasis.match(text);
        // True when the first emphasis encloses the whole underline. In "**a<u>b</u>c**", matched
        // from 0 to 14, the underline opens at 3 and its end mark stops at 11, so the asterisks
        // are removed first and the inner call finds the underline. Handling the underline first
        // would cut the pair of asterisks apart.
        if (first.hasMatch() && first.capturedStart() < open && first.capturedEnd() > close + 4) {
            const QString span = first.captured(0);
            const int marks = _bold_only_emphasis() ? 2 : mark_length(span);
            const QString tag = _book_inline_style(widget, _bold_only_emphasis() ? QStringLiteral("markup_bold")
                                                                                 : emphasis_tag(span));
            _insert_inline_markup_to_widget(widget, text.left(first.capturedStart()), base_tags);
            _insert_inline_markup_to_widget(widget, span.mid(marks, span.size() - 2 * marks),
                                            QStringList(base_tags) << tag);
            _insert_inline_markup_to_widget(widget, text.mid(first.capturedEnd()), base_tags);
            return;
        }
        {
            toolkit::TagStyle underline;
            underline.underline = true;
            // Configured here on use, since _configure_markup_tags does not set up this tag.
            widget->tag_configure(QStringLiteral("markup_underline"), underline);
            widget->keep_tag(QStringLiteral("markup_underline"));
            _insert_inline_markup_to_widget(widget, text.left(open), base_tags);
            // The marks are 3 and 4 characters long: in "a<u>b</u>" they start at 1 and 5, so one
            // character from 4 is kept and the rest begins at 9.
            _insert_inline_markup_to_widget(widget, text.mid(open + 3, close - open - 3),
                                            QStringList(base_tags) << QStringLiteral("markup_underline"));
            _insert_inline_markup_to_widget(widget, text.mid(close + 4), base_tags);
            return;
        }
    }
    qsizetype at = 0;
    for (auto it = emphasis.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Text between two emphasis spans keeps only the paragraph's tags.
        _insert_text_with_diagram_tokens_to_widget(widget, text.mid(at, m.capturedStart() - at), base_tags);
        const QString span = m.captured(0);
        // The bold-only pattern has a fixed mark of two asterisks; otherwise the length is counted
        // from the span.
        const int marks = _bold_only_emphasis() ? 2 : mark_length(span);
        const QString tag = _book_inline_style(widget, _bold_only_emphasis() ? QStringLiteral("markup_bold")
                                                                             : emphasis_tag(span));
        const QString body = span.mid(marks, span.size() - 2 * marks);
        if (body.contains(QLatin1String("<u>")) && body.contains(QLatin1String("</u>")))
            _insert_inline_markup_to_widget(widget, body, QStringList(base_tags) << tag);
        else _insert_text_with_diagram_tokens_to_widget(widget, body, QStringList(base_tags) << tag);
        at = m.capturedEnd();
    }
    _insert_text_with_diagram_tokens_to_widget(widget, text.mid(at), base_tags);
}

void BookTextWindow::_insert_text_with_diagram_tokens_to_widget(toolkit::TaggedText *widget, const QString &text,
                                                                const QStringList &base_tags) {
    if (text.isEmpty()) return;
    qsizetype at = 0;
    for (auto it = SPECIAL_TOKEN_PATTERN().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The text before the token must go in first, since the token itself is appended at the
        // end.
        _insert_plain_text_with_diagram_references(widget, text.mid(at, m.capturedStart() - at), base_tags);
        at = m.capturedEnd();
        const QString token = m.captured(0);
        if (token.startsWith(QLatin1String("@DIAGRAM"), Qt::CaseInsensitive)) {
            const qsizetype colon = token.indexOf(QLatin1Char(':'));
            // The number lies between the eight characters of "@DIAGRAM" and the colon, the label
            // between the colon and the closing sign: "@DIAGRAM3:Ko@" gives 3 and "Ko". Text that
            // is not a number gives 0 and fails the range test below.
            const int number = token.mid(8, colon - 8).toInt();
            const QString label = token.mid(colon + 1, token.size() - colon - 2).trimmed();
            // The diagram list belongs to the page now shown. A number outside it gets no button:
            // its label is shown as text, or a bracketed number when there is no label.
            if (number >= 1 && number <= _diagram_items.size()) {
                const PageDiagram &diagram = _diagram_items.at(number - 1);
                widget->insert_widget(QStringLiteral("end"), _make_diagram_button(widget, diagram, number), 4, 2);
                if (!label.isEmpty())
                    _insert_diagram_text_link(widget, QStringLiteral(" ") + label, diagram, number, base_tags);
            } else {
                qCWarning(text_window_log, "[BookTextWindow] Diagram placeholder #%d not matched for page %d", number,
                          current_page.value_or(0));
                widget->append_text(label.isEmpty() ? QStringLiteral("[диагр. %1]").arg(number) : label, base_tags);
            }
        } else if (token.startsWith(QLatin1String("@GOMARK:"), Qt::CaseInsensitive)) {
            // Drops the eight characters of the prefix and the closing sign, so "@GOMARK:X@" gives
            // "X".
            widget->insert_widget(QStringLiteral("end"), _make_go_marker_widget(widget, token.mid(8, token.size() - 9)),
                                  1, 0);
        } else if (const int page = token.mid(2).toInt(); page > 0) {
            auto *link = new QPushButton(QStringLiteral(" %1").arg(page), widget);
            // One icon is made for the first page button and shared by those that follow.
            if (page_button_icon_.isNull()) page_button_icon_ = QIcon(QPixmap::fromImage(_get_page_icon()));
            link->setIcon(page_button_icon_);
            link->setFixedWidth(_embedded_button_width(link));
            link->setCursor(Qt::PointingHandCursor);
            // The button belongs to the text widget, so the click checks that the window still
            // exists. The page number is copied into the handler because the loop variable is gone
            // by then.
            QPointer<BookTextWindow> self(this);
            connect(link, &QPushButton::clicked, link, [self, page] {
                if (self) self->_goto_page(page);
            });
            widget->insert_widget(QStringLiteral("end"), link, 4, 2);
        } else {
            _insert_plain_text_with_numbered_stones(widget, token, base_tags); // "pg0"
        }
    }
    _insert_plain_text_with_diagram_references(widget, text.mid(at), base_tags);
}

void BookTextWindow::_insert_text_with_diagram_tokens(const QString &text) {
    if (text_widget) _insert_text_with_diagram_tokens_to_widget(text_widget, text);
}

void BookTextWindow::_insert_plain_text_with_diagram_references(toolkit::TaggedText *widget, const QString &text,
                                                                const QStringList &base_tags) {
    if (text.isEmpty()) return;
    // In first-mention mode, or without a context, references in running text stay plain; links
    // then come only from the explicit tokens.
    if (_first_mention_only() || !_diagram_reference_context) {
        _insert_plain_text_with_numbered_stones(widget, text, base_tags);
        return;
    }
    const DiagramReferenceContext &context = *_diagram_reference_context;
    qsizetype at = 0;
    for (const auto &[hit, number] : editor::diagram_links::reference_spans(text, context.scope, context.captions)) {
        // Skips numbers without a diagram and hits that begin inside text already inserted. After
        // a hit from 5 to 10, one from 8 to 12 is passed over, so no character appears twice.
        if (number < 1 || number > context.diagrams.size() || hit.start < at) continue;
        _insert_plain_text_with_numbered_stones(widget, text.mid(at, hit.start - at), base_tags);
        _insert_diagram_text_link(widget, text.mid(hit.start, hit.end - hit.start), context.diagrams.at(number - 1),
                                  number, base_tags);
        at = hit.end;
    }
    _insert_plain_text_with_numbered_stones(widget, text.mid(at), base_tags);
}

void BookTextWindow::_insert_photo_icon(toolkit::TaggedText *widget, const QRegularExpressionMatch &match,
                                        const QStringList &base_tags) {
    const std::optional<markup::PictureToken> photo = markup::parse_picture_token(match.captured(0));
    if (!photo) return;
    // Fixed while the page is laid out, so a later click opens the photo on the page it was read
    // from.
    const int page = current_page.value_or(1);
    // The name comes from the insertion position and has to be taken before the text is appended:
    // position 3.7 gives "photo_3_7". Each photo so gets its own tag, and with it its own click
    // handler.
    const QString tag = QStringLiteral("photo_%1")
                            .arg(widget->index(QStringLiteral("end-1c")).to_string())
                            .replace(QLatin1Char('.'), QLatin1Char('_'));
    widget->append_text(QStringLiteral("[🖼]"), QStringList(base_tags) << tag);
    toolkit::TagStyle look;
    look.foreground = QColor(Qt::blue);
    look.underline = true;
    look.background = QColor(QStringLiteral("#f0f0f0"));
    look.cursor = Qt::PointingHandCursor;
    widget->tag_configure(tag, look);
    // The caption does not carry the photo's tag, so only the icon reacts to a click.
    if (!photo->caption.isEmpty())
        widget->append_text(QStringLiteral(" ") + photo->caption, QStringList(base_tags)
                                                                      << QStringLiteral("markup_italic"));
    QPointer<BookTextWindow> self(this);
    QPointer<toolkit::TaggedText> text(widget);
    // Copied into the handler, because the parsed token ends with this method.
    const markup::PictureToken rect = *photo;
    widget->tag_bind(tag, toolkit::TagEvent::Click, [self, text, rect, page](const toolkit::TagHit &) {
        if (self && text) self->_open_photo(text->window(), page, rect);
        return true;
    });
}

void BookTextWindow::_open_photo(QWidget *top, int page, const markup::PictureToken &photo) {
    const QString path = viewer.pdf_path ? viewer.pdf_path() : QString();
    // A missing callback and an empty path are treated alike: the user gets a message and nothing
    // is opened.
    if (path.isEmpty()) {
        toolkit::dialogs().show_info(this, QStringLiteral("Photo"),
                                     QStringLiteral("This book has no PDF to show the photo from."));
        return;
    }
    // With no opener installed the click does nothing. A viewer without a password callback passes
    // no password.
    if (photo_opener())
        photo_opener()(top, path, viewer.pdf_password ? viewer.pdf_password() : std::nullopt, page, photo);
}

void BookTextWindow::_insert_plain_text_with_numbered_stones(toolkit::TaggedText *widget, const QString &text,
                                                             const QStringList &tags) {
    if (text.isEmpty()) return;
    // The last stage of the text's way: stones become small widgets, and the rest is appended with
    // all tags collected above. A stone number of 0 or less gives a stone without a number.
    for (const markup::SymbolPiece &piece : markup::split_numbered_stones(text, markup::MarkupSide::Editor)) {
        if (piece.kind == markup::SymbolPiece::Kind::Stone)
            widget->insert_widget(QStringLiteral("end"),
                                  piece.stone.number > 0
                                      ? _make_numbered_stone_widget(widget, piece.stone.number, piece.stone.black)
                                      : _make_stone_widget(widget, piece.stone.black),
                                  1, 0);
        else if (!piece.text.isEmpty()) widget->append_text(piece.text, tags);
    }
}

QWidget *BookTextWindow::_make_go_marker_widget(toolkit::TaggedText *widget, const QString &marker) {
    // The editor draws the squares and the white aliases too, where the reader shows "?".
    markup::SymbolCanvas::Symbol symbol;
    symbol.kind = markup::SymbolCanvas::Symbol::Kind::Mark;
    symbol.mark = markup::go_mark_for_name(marker, markup::MarkupSide::Editor);
    auto *canvas = new markup::SymbolCanvas(symbol, widget);
    canvas->setFixedSize(18, 18);
    // Marks and stones are recorded in the same list, so whatever walks it has to expect both.
    _embedded_marker_widgets.append(canvas);
    return canvas;
}

QWidget *BookTextWindow::_make_numbered_stone_widget(toolkit::TaggedText *widget, int number, bool is_black) {
    auto *canvas = new markup::SymbolCanvas(markup::SymbolCanvas::stone(number, is_black), widget);
    canvas->setFixedSize(18, 18);
    _embedded_marker_widgets.append(canvas);
    return canvas;
}

QWidget *BookTextWindow::_make_stone_widget(toolkit::TaggedText *widget, bool is_black) {
    // Number 0 stands for a stone without a number, so both kinds share one way of being built and
    // recorded.
    return _make_numbered_stone_widget(widget, 0, is_black);
}

namespace {
PhotoOpener &installed_photo_opener() {
    // Created on the first call, so an opener can be installed without depending on the order in
    // which static objects are set up.
    static PhotoOpener opener;
    return opener;
}
} // namespace

// Replaces the earlier opener for all windows; an empty one makes clicks on photos do nothing.
void install_photo_opener(PhotoOpener opener) { installed_photo_opener() = std::move(opener); }
const PhotoOpener &photo_opener() { return installed_photo_opener(); }

} // namespace eklo::book
