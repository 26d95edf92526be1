/*
 * Builds the modal form that gathers the settings for saving a diagram into a book and returns
 * them without saving anything itself. The constructor fills the fields from the caller's context
 * and then wires them, so that a change redraws the preview and a new page or position also asks
 * for a fresh proposal. Each context callback is tested before it is called, so a caller may leave
 * it empty. The stored proposal belongs to the page and position last asked about and drives both
 * the hint and the map button.
 */
#include "eklo_problems/input_problems/ui/book_save_dialog.h"
#include "eklo_core/error_text.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/scheduler.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace eklo::problems::input {

namespace iw = input_window;

namespace {
using core::error_text;

// The range must be set before the value: a new spin box spans 0 to 99 and would cut page 250 down
// to 99. A value outside low..high is moved to the nearer bound.
QSpinBox *spin(QWidget *parent, int low, int high, int value) {
    auto *s = new QSpinBox(parent);
    s->setRange(low, high);
    s->setValue(value);
    return s;
}

QLabel *grey(QWidget *parent, const QString &text) {
    auto *l = new QLabel(text, parent);
    // Without this Qt guesses the format, and a hint holding angle brackets could be drawn as rich
    // text.
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("color: gray;"));
    l->setWordWrap(true); // the dialog keeps its 660 pixels with long source lines

    return l;
}

QLabel *plain(QWidget *parent, const QString &text) {
    auto *l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QPushButton *button(QWidget *parent, const QString &text) {
    auto *b = new QPushButton(text, parent);
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 12);
    return b;
}
} // namespace

// The context is moved into context_ before the body runs, so everything below reads context_ and
// not the emptied parameter. Signals are connected after the fields are filled, so the setup
// itself triggers no handler.
BookSaveDialog::BookSaveDialog(QWidget *parent, BookSaveDialogContext context)
    : QDialog(parent), context_(std::move(context)) {
    setWindowTitle(QStringLiteral("Сохранение диаграммы в базу"));
    setModal(true);
    setMinimumSize(600, 560);
    const QScreen *screen = parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const int screen_height = screen ? screen->availableGeometry().height() : 800;
    // The floor of 560 is applied before the cap of 720: an available height of 1080 gives 720,
    // 768 gives 708 and 600 gives 560.
    const int dialog_height = std::min(720, std::max(560, screen_height - 60));
    resize(660, dialog_height);
    if (parent) {
        const QPoint centre = parent->frameGeometry().center();
        // 330 is half of the width set above, so the two must change together. The top is held at
        // 0 or below it on the screen, so a parent near the upper edge does not push the title bar
        // out of view.
        move(centre.x() - 330, std::max(0, centre.y() - dialog_height / 2));
    }
    const iw::SaveDialogDefaults &d = context_.defaults;
    auto *v = new QVBoxLayout(this);

    auto *parameters = new QGroupBox(QStringLiteral("Параметры сохранения"), this);
    auto *pg = new QGridLayout(parameters);
    variant = spin(parameters, 0, iw::SAVE_DIALOG_MAX_VARIANT, d.variant);
    symmetry = spin(parameters, 0, 7, d.symmetry);
    normalise = new QCheckBox(QStringLiteral("Нормализовать позицию (канонизация)"), parameters);
    normalise->setChecked(d.normalise);
    width = spin(parameters, 1, 25, d.board_width);
    height = spin(parameters, 1, 25, d.board_height);
    first_move = spin(parameters, 1, 9999, d.first_move_number);
    pg->addWidget(plain(parameters, QStringLiteral("Номер варианта:")), 0, 0);
    pg->addWidget(variant, 0, 1);
    pg->addWidget(grey(parameters, QStringLiteral("(0=исходная позиция, 1…N=варианты SGF)")), 0, 2);
    pg->addWidget(plain(parameters, QStringLiteral("Симметрия:")), 1, 0);
    pg->addWidget(symmetry, 1, 1);
    pg->addWidget(grey(parameters, QStringLiteral("(0=исходное, 1=вертикальное отражение)")), 1, 2);
    pg->addWidget(normalise, 2, 0, 1, 3);
    pg->addWidget(grey(parameters, QStringLiteral("(отключите для сохранения исходной симметрии диаграммы)")), 3, 0, 1,
                  3);
    pg->addWidget(plain(parameters, QStringLiteral("Ширина доски (W):")), 4, 0);
    pg->addWidget(width, 4, 1);
    // The hint shows the context's board size while the box starts from the defaults, so the two
    // numbers may differ.
    pg->addWidget(grey(parameters, QStringLiteral("(текущая: %1)").arg(context_.board_width)), 4, 2);
    pg->addWidget(plain(parameters, QStringLiteral("Высота доски (H):")), 5, 0);
    pg->addWidget(height, 5, 1);
    pg->addWidget(grey(parameters, QStringLiteral("(текущая: %1)").arg(context_.board_height)), 5, 2);
    pg->addWidget(plain(parameters, QStringLiteral("Первый номер хода (MN):")), 6, 0);
    pg->addWidget(first_move, 6, 1);
    pg->addWidget(grey(parameters, QStringLiteral("(1 = стандартно, тег MN не записывается)")), 6, 2);
    pg->setColumnStretch(2, 1);
    v->addWidget(parameters);

    auto *placement = new QGroupBox(QStringLiteral("Размещение в книге"), this);
    auto *bg = new QGridLayout(placement);
    page = spin(placement, 1, 9999, d.page);
    position = spin(placement, 1, iw::SAVE_DIALOG_MAX_POSITION, d.position);
    next_free_button = new QPushButton(QStringLiteral("Следующая свободная"), placement);
    const QString current_page = context_.page_num ? QString::number(*context_.page_num) : QStringLiteral("не указана");
    bg->addWidget(plain(placement, QStringLiteral("Номер страницы:")), 0, 0);
    bg->addWidget(page, 0, 1);
    bg->addWidget(grey(placement, QStringLiteral("(текущая страница: %1)").arg(current_page)), 0, 2, 1, 2);
    bg->addWidget(plain(placement, QStringLiteral("Позиция на странице:")), 1, 0);
    bg->addWidget(position, 1, 1);
    bg->addWidget(grey(placement, QStringLiteral("(порядковый номер диаграммы на странице)")), 1, 2);
    bg->addWidget(next_free_button, 1, 3);
    // Rows from here on depend on which optional lines exist, hence the counter: the share box
    // lands in row 4 with both a source reference and a loaded id, in row 2 with neither.
    int row = 2;
    if (context_.source_reference)
        bg->addWidget(grey(placement, iw::source_reference_line(*context_.source_reference)), row++, 0, 1, 4);
    if (context_.loaded_dia_id)
        bg->addWidget(grey(placement, iw::loaded_sgf_line(*context_.loaded_dia_id)), row++, 0, 1, 4);
    share = new QCheckBox(QStringLiteral("Связать выбранное место с текущим SGF (задача-решение)"), placement);
    // A pinned target starts unshared whatever the default says. The box is not connected yet, so
    // this does not reach remember_share.
    share->setChecked(d.share && !context_.target_pinned);
    bg->addWidget(share, row++, 0, 1, 4);
    if (context_.target_pinned) bg->addWidget(grey(placement, iw::PINNED_TARGET_LINE), row++, 0, 1, 4);
    relation_label = plain(placement, QString());
    relation_label->setWordWrap(true);
    relation_label->setMaximumWidth(580);
    relation_label->setStyleSheet(QStringLiteral("color: #255b86;"));
    bg->addWidget(relation_label, row++, 0, 1, 4);
    map_button = new QPushButton(QStringLiteral("Связать по карте: текущий SGF + предлагаемый вариант"), placement);
    bg->addWidget(map_button, row++, 0, 1, 4, Qt::AlignLeft);
    bg->setColumnStretch(2, 1);
    v->addWidget(placement);

    auto *preview_box = new QGroupBox(QStringLiteral("Предварительный просмотр записи"), this);
    auto *pv = new QVBoxLayout(preview_box);
    preview = new QPlainTextEdit(preview_box);
    preview->setReadOnly(true);
    preview->setFont(QFont(QStringLiteral("Courier"), 9));
    preview->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    preview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pv->addWidget(preview);
    v->addWidget(preview_box, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    save_button = button(this, QStringLiteral("Сохранить"));
    cancel_button = button(this, QStringLiteral("Отмена"));
    buttons->addWidget(save_button);
    buttons->addWidget(cancel_button);
    v->addLayout(buttons);

    // Pinning locks the slot, the variant and the share choice; symmetry, normalisation, board
    // size and first move stay editable. The map button is left out because
    // refresh_relation_hint() decides its state each time.
    if (context_.target_pinned) {
        for (QWidget *w :
             {static_cast<QWidget *>(variant), static_cast<QWidget *>(page), static_cast<QWidget *>(position),
              static_cast<QWidget *>(next_free_button), static_cast<QWidget *>(share)})
            w->setEnabled(false);
    }

    for (QSpinBox *s : {variant, symmetry, width, height, first_move})
        connect(s, &QSpinBox::valueChanged, this, [this] { refresh_preview(); });
    // The proposal depends on the slot alone, so just these two boxes ask for it again. Typing
    // counts digit by digit: entering 12 reports 1 and then 12, with a lookup for each.
    for (QSpinBox *s : {page, position}) {
        connect(s, &QSpinBox::valueChanged, this, [this] {
            refresh_relation_hint();
            refresh_preview();
        });
    }
    connect(normalise, &QCheckBox::toggled, this, [this] { refresh_preview(); });
    // The signal also comes when code changes the box, so a share set by apply_proposal() is
    // remembered like a click.
    connect(share, &QCheckBox::toggled, this, [this](bool on) {
        refresh_preview();
        if (!context_.target_pinned && context_.remember_share) context_.remember_share(on);
    });
    connect(next_free_button, &QPushButton::clicked, this, [this] { fill_next_free_position(); });
    connect(map_button, &QPushButton::clicked, this, [this] { apply_proposal(); });
    connect(save_button, &QPushButton::clicked, this, [this] {
        // The dialog stays open while a field is incomplete, so an accepted dialog has a full set
        // of values to return.
        if (values()) accept();
    });
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);

    // The hint and the map button are right from the start, while the preview waits 100 ms and
    // stays blank until then unless a field changes first.
    refresh_relation_hint();
    toolkit::scheduler().after(this, 100, [this] { refresh_preview(); });
}

std::optional<iw::BookSaveParameters> BookSaveDialog::values() const {
    // A spin box holding text that is no whole number is not yet taken in.
    for (const QSpinBox *s : {variant, symmetry, width, height, first_move, page, position}) {
        // One unfinished field withholds the whole set. An emptied box would otherwise slip
        // through, because value() goes on returning its last valid number.
        if (!s->hasAcceptableInput()) return std::nullopt;
    }
    iw::BookSaveParameters p;
    p.variant = variant->value();
    p.symmetry = symmetry->value();
    p.normalise = normalise->isChecked();
    p.page = page->value();
    p.position = position->value();
    p.board_width = width->value();
    p.board_height = height->value();
    p.first_move_number = first_move->value();
    p.share = share->isChecked();
    return p;
}

// Asks for the proposal of the slot now shown and derives the hint and the button from that one
// answer, so they cannot disagree. Without a proposal callback the stored proposal stays empty.
void BookSaveDialog::refresh_relation_hint() {
    proposal_.reset();
    if (context_.proposal) proposal_ = context_.proposal(page->value(), position->value());
    relation_label->setText(iw::relation_hint(proposal_));
    map_button->setEnabled(iw::map_button_enabled(proposal_, context_.target_pinned));
}

void BookSaveDialog::apply_proposal() {
    // The method is public, so it repeats the button's own test. The dereference below relies on
    // that test being false for an empty proposal.
    if (!iw::map_button_enabled(proposal_, context_.target_pinned)) return;
    // Both setters work through the signals: a changed variant or share box redraws the preview,
    // and one that already holds the value does nothing.
    variant->setValue(proposal_->variant);
    share->setChecked(true);
}

// Looks up a free position on the page now in the field. A missing book and a failing lookup are
// reported in a message box; a missing callback or an empty answer leaves the position as it was.
void BookSaveDialog::fill_next_free_position() {
    if (!context_.book_id) {
        toolkit::dialogs().show_error(this, QStringLiteral("Ошибка"), QStringLiteral("Book context is required"));
        return;
    }
    try {
        if (!context_.next_free_position) return;
        const auto next = context_.next_free_position(page->value());
        if (!next) return;
        // The answer is forced into the box's range, so 0 becomes 1 and a number past the maximum
        // becomes the maximum, which need not be a free place.
        position->setValue(std::clamp(*next, 1, iw::SAVE_DIALOG_MAX_POSITION));
        // setValue() sends no signal when the position is unchanged, so the preview is redrawn
        // here for that case too.
        refresh_preview();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Ошибка"),
                                      QStringLiteral("Не удалось получить следующую позицию: %1").arg(error_text(e)));
    }
}

// Reads the boxes directly and not through values(), so a half-typed field is previewed with its
// last valid number instead of blanking the text.
void BookSaveDialog::refresh_preview() {
    try {
        iw::SavePreviewValues v;
        v.variant = variant->value();
        v.symmetry = symmetry->value();
        v.width = width->value();
        v.height = height->value();
        v.board_width = context_.board_width;
        v.board_height = context_.board_height;
        v.first_move_number = first_move->value();
        v.book_id = context_.book_id ? QString::number(*context_.book_id) : QStringLiteral("None");
        v.normalise = normalise->isChecked();
        v.page = page->value();
        v.position = position->value();
        v.share = share->isChecked();
        // The record depends on these three settings alone; the others reach the preview through
        // v. Without the callback the SGF part is empty.
        const QString sgf = context_.preview_sgf ? context_.preview_sgf(v.symmetry, v.normalise, v.first_move_number)
                                                 : QString();
        preview->setPlainText(iw::save_preview_text(v, sgf));
    } catch (const std::exception &e) {
        // The error replaces the old preview, so a text that no longer matches the fields does not
        // stay on view.
        preview->setPlainText(iw::save_preview_error_text(error_text(e)));
    }
}

// The dialog lives on this stack frame, so its fields can still be read after exec() returns and
// are gone once the result is handed back.
std::optional<iw::BookSaveParameters> run_book_save_dialog(QWidget *parent, BookSaveDialogContext context) {
    BookSaveDialog dialog(parent, std::move(context));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.values();
}

} // namespace eklo::problems::input
