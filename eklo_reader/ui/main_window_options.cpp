// The View menu's options, the "Board views" window, the text font, bookmarks and search of the
// reading window.
#include "eklo_reader/ui/main_window.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/tagged_text.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/core/session_manager.h"
#include "eklo_reader/diagrams/lightweight_viewer.h"
#include "eklo_reader/features/features.h"
#include "eklo_reader/pdf/pdf_viewer.h"
#include "eklo_reader/ui/reader_config.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace eklo::reader {
namespace {

// Stores the View menu's options, passes them on to an open page or diagram window where they
// affect it, and builds the window in which the board setting of each open reading and PDF window
// can be switched. The font and bookmark handlers of the reading window only forward to feature
// objects, whose methods work on that window through their window member. Both font changes end in
// apply_font, which limits the size, sets the font on the text widget, stores it and redraws the
// inline page.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.reader.ui.options"));
    return logger;
}

// Null means no viewer or a widget of another class; callers treat both as no open diagram window.
LightweightDiagramViewerWindow *open_viewer(const QPointer<QWidget> &viewer) {
    return qobject_cast<LightweightDiagramViewerWindow *>(viewer.data());
}

} // namespace

// Accepts a comma or a point and ignores spaces at the ends: " 0,5 " gives 500. Empty text, words
// and values outside 0.2 to 10 give no value, while both limits themselves are accepted.
std::optional<int> auto_play_ms_from_text(const QString &text) {
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double seconds = t.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0.2 || seconds > 10) return std::nullopt;
    // Rounded, because a decimal such as 0.3 has no exact binary form and cutting off a product
    // just below the whole number would lose a millisecond.
    return static_cast<int>(std::lround(seconds * 1000));
}

void ReaderWindowUI::_on_auto_open_changed() {
    config().set(QStringLiteral("reader.auto_open_first_diagram"), auto_open_first.get());
}

void ReaderWindowUI::_on_full_board_changed() {
    // The same key is the default for new windows in _window_settings, so this option changes that
    // default as well as this window.
    config().set(QStringLiteral("reader.show_full_board"), show_full_board_var.get());
    _refresh_inline_page();
    if (auto *viewer = open_viewer(diagram_viewer)) viewer->set_full_board(show_full_board_var.get());
}

void ReaderWindowUI::_on_diagram_viewer_sequence_changed() {
    config().set(QStringLiteral("diagram_viewer.show_full_sequence"), diagram_viewer_full_sequence.get());
    config().save();
    if (auto *viewer = open_viewer(diagram_viewer)) {
        try {
            // The viewer is given its own diagram again, so that it is rebuilt under the option
            // stored above.
            viewer->reload_diagram(viewer->dia_id, viewer->n_var, viewer->diagram_name);
        } catch (const std::exception &e) {
            log().warning(QStringLiteral("The diagram viewer could not show its diagram again: ") +
                          QString::fromUtf8(e.what()));
            // The viewer is left to the event loop to delete, but diagram_viewer is cleared at
            // once so that it is not used in the meantime.
            viewer->deleteLater();
            diagram_viewer = nullptr;
        }
    }
}

// Nothing open changes here: _open_diagram_window reads this key when the next diagram is opened.
void ReaderWindowUI::_on_diagram_viewer_reuse_changed() {
    config().set(QStringLiteral("diagram_viewer.reuse_window"), diagram_viewer_reuse_window.get());
    config().save();
}

void ReaderWindowUI::_window_settings() {
    // Opened from a window with an owner, this still lists the owner's windows and edits the
    // owner's config.
    ReaderWindowUI &root = reader_owner ? *reader_owner : *this;
    ConfigManager &cfg = root.config();
    auto *window = new toolkit::TopWindow(this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("board_views"));
    window->setWindowTitle(QStringLiteral("Board views"));
    auto *body = new QWidget(window);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(14, 14, 14, 14);
    window->setCentralWidget(body);

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Auto play: seconds per move"), body));
    auto *speed = new QDoubleSpinBox(body);
    speed->setObjectName(QStringLiteral("auto_play_seconds"));
    // The same limits as in auto_play_ms_from_text; change them together, or the field would offer
    // values that are not stored.
    speed->setRange(0.2, 10);
    speed->setSingleStep(0.1);
    speed->setDecimals(1);
    speed->setMaximumWidth(speed->fontMetrics().averageCharWidth() * 5 + 40);
    const QJsonValue stored = cfg.get(QStringLiteral("diagram_viewer.auto_play_ms"), 1000);
    // Stored in milliseconds and shown in seconds: 1500 appears as 1.5, and a stored value that is
    // not a number as 1.0. It is set before the handler is connected, so filling the field writes
    // nothing back.
    speed->setValue(stored.isDouble() ? stored.toDouble() / 1000 : 1.0);
    // The field's text is read as typed: "0,5" is half a second whatever the locale.
    QObject::connect(speed->findChild<QLineEdit *>(), &QLineEdit::textChanged, window, [&cfg](const QString &text) {
        // While the user is still typing, the text may be no valid value, such as the "0" on the
        // way to "0.5". The config then keeps the last valid one.
        if (const auto ms = auto_play_ms_from_text(text)) {
            cfg.set(QStringLiteral("diagram_viewer.auto_play_ms"), *ms);
            cfg.save();
        }
    });
    row->addWidget(speed);
    row->addStretch();
    column->addLayout(row);
    column->addWidget(new QLabel(QStringLiteral("Checked: the full board. Unchecked: as in the book."), body));

    auto *fallback = new QCheckBox(QStringLiteral("Default for new windows"), body);
    fallback->setObjectName(QStringLiteral("default_full_board"));
    fallback->setChecked(cfg.get(QStringLiteral("reader.show_full_board"), false).toBool());
    // Changes only the stored default; the windows already open have their own boxes below.
    QObject::connect(fallback, &QCheckBox::toggled, window, [&cfg](bool on) {
        cfg.set(QStringLiteral("reader.show_full_board"), on);
        cfg.save();
    });
    column->addWidget(fallback);

    // A snapshot taken when the window is built, so reading windows opened later get no box.
    // QPointer is used because a listed window may close while this one stays open.
    QList<QPointer<QWidget>> windows{&root};
    for (const auto &w : root.text_windows)
        if (w) windows << w.data();
    if (root._shared_pdf_viewer) windows << root._shared_pdf_viewer;
    for (const QPointer<QWidget> &w : windows) {
        auto *reader = qobject_cast<ReaderWindowUI *>(w.data());
        auto *pdf = qobject_cast<PDFViewerWindow *>(w.data());
        auto *check = new QCheckBox(w->windowTitle(), body);
        check->setObjectName(QStringLiteral("full_board_window"));
        bool state = false;
        if (reader) {
            auto *viewer = open_viewer(reader->diagram_viewer);
            // An open viewer's own check box goes before the window's variable, since the two can
            // differ. A viewer without that box counts as unchecked.
            state = viewer ? viewer->full_board_check && viewer->full_board_check->isChecked()
                           : reader->show_full_board_var.get();
        } else if (pdf) {
            auto *viewer = open_viewer(pdf->diagram_viewer);
            state = viewer ? viewer->full_board_check && viewer->full_board_check->isChecked()
                           : pdf->show_full_board_var.get();
        }
        // Set before the handler is connected, so showing the present state does not set it again.
        check->setChecked(state);
        QObject::connect(check, &QCheckBox::toggled, window, [w, reader, pdf](bool on) {
            // reader and pdf are raw pointers to the object w watches, so they may be followed
            // only while w is not null.
            if (!w) return;
            if (reader) {
                // The variable is changed first because DiagramSource::show_full_board reads it
                // whenever a viewer asks.
                reader->show_full_board_var.set(on);
                reader->_refresh_inline_page();
                if (auto *viewer = open_viewer(reader->diagram_viewer)) viewer->set_full_board(on);
            } else if (pdf) {
                pdf->show_full_board_var.set(on);
                if (auto *viewer = open_viewer(pdf->diagram_viewer)) viewer->set_full_board(on);
            }
        });
        column->addWidget(check);
    }
    auto *close = new QPushButton(QStringLiteral("Close"), body);
    QObject::connect(close, &QPushButton::clicked, window, &QWidget::close);
    column->addWidget(close, 0, Qt::AlignRight);
    window->show();
}

// These forwards do not test their targets, so text_reader, bookmarks and search must be set
// before a menu action can run.
void ReaderWindowUI::_change_font_size(int delta) { text_reader->change_font_size(delta); }
void ReaderWindowUI::_set_font_family(const QString &family) { text_reader->set_font_family(family); }
void ReaderWindowUI::_add_bookmark_dialog() { bookmarks->add_bookmark_dialog(); }
void ReaderWindowUI::_manage_bookmarks() { bookmarks->show_manager(); }
void ReaderWindowUI::_find_in_page() { search->show_dialog(); }
void ReaderWindowUI::_find_in_book() { search->show_book_search(); }

void TextReaderFeature::change_font_size(int delta) {
    const QFont font = window.text_widget->font();
    // pointSize() is -1 for a font sized in pixels, in which case the change counts from 11: a
    // delta of 1 then gives 12, within the limits.
    const int size = font.pointSize() > 0 ? font.pointSize() : 11;
    apply_font(font.family(), std::clamp(size + delta, MIN_FONT_SIZE, MAX_FONT_SIZE));
}

void TextReaderFeature::set_font_family(const QString &family) {
    int size = window.text_widget->font().pointSize();
    // Only the family is meant to change, so the widget's size is kept. For a font sized in pixels
    // the configured size is used, or 11 if there is none.
    if (size <= 0) size = config_int(window.config(), "reader.font_size", 11);
    apply_font(family, size);
}

void TextReaderFeature::apply_font(const QString &family, int size) {
    // Limited here too, because set_font_family passes a size it has not checked.
    size = std::clamp(size, MIN_FONT_SIZE, MAX_FONT_SIZE);
    QFont font(family);
    font.setPointSize(size);
    window.text_widget->setFont(font);
    // The font is kept in the window as well as the widget, and family and size are both stored
    // whichever of them changed.
    window.reader_font_ = font;
    window.reader_font_family_var.set(family);
    window.config().set(QStringLiteral("reader.font_family"), family);
    window.config().set(QStringLiteral("reader.font_size"), size);
    // Comes last, so that the redraw finds the new font in reader_font_ and in the config.
    if (window._inline_page) window._refresh_inline_page();
}

void BookmarksManager::add_bookmark_dialog() {
    if (!window.book_id || !window.current_page) {
        toolkit::dialogs().show_info(&window, QStringLiteral("No Page"),
                                     QStringLiteral("Please open a book and navigate to a page first"));
        return;
    }
    // Taken before the dialog opens, so the bookmark goes to the page named in the prompt.
    const int page = *window.current_page;
    const auto title = toolkit::dialogs().ask_string(&window, QStringLiteral("Add Bookmark"),
                                                     QStringLiteral("Enter bookmark title for page %1:").arg(page));
    // A cancelled dialog gives no value; that and an empty title both end without a bookmark.
    if (!title || title->isEmpty()) return;
    window.session().add_bookmark(*window.book_id, page, *title);
    window.status_var.set(QStringLiteral("Bookmark added: ") + *title);
}

void BookmarksManager::show_manager() {
    toolkit::dialogs().show_info(&window, QStringLiteral("Bookmarks"),
                                 QStringLiteral("Bookmarks manager - to be implemented"));
}

void SearchManager::show_dialog() {
    toolkit::dialogs().show_info(&window, QStringLiteral("Find"), QStringLiteral("Find in page - to be implemented"));
}

void SearchManager::show_book_search() {
    toolkit::dialogs().show_info(&window, QStringLiteral("Find in Book"),
                                 QStringLiteral("Find in book - to be implemented"));
}

} // namespace eklo::reader
