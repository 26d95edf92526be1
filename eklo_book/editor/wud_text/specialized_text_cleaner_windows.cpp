/*
 * Builds one cleaner window from a CleanerWindowKind description; the three derived classes supply
 * nothing but that description. The ticked rules and the optional start page are turned into
 * CleanOptions each time Preview or Apply runs. Preview cleans the text in memory and shows only
 * the statistics. Apply does the same first, then asks for confirmation, and only after that lets
 * the kind's file function overwrite the file with a backup. Errors from either path end in a
 * message box and leave the window open.
 */
#include "eklo_book/editor/wud_text/specialized_text_cleaner_windows.h"

#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/settings_owner.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book::editor::text_cleaners {

namespace {

// The number is a parameter because this shared rule stands at a different place in each window's
// list. The hyphen rule below works the same way.
QString full_stop_text(int n) {
    return QStringLiteral("%1. Join wrapped lines; keep paragraph breaks after \".\"").arg(n);
}

// The examples arrive as UTF-8 bytes and are decoded here. hyphen_text(4, "нас-", "таивала") ends
// in "нас-" + "таивала", each part in quotation marks.
QString hyphen_text(int n, const char *first, const char *second) {
    return QStringLiteral("%1. Join hyphenated line breaks, e.g. \"%2\" + \"%3\"")
        .arg(n)
        .arg(QString::fromUtf8(first), QString::fromUtf8(second));
}

// Returns an empty string both when the parent has no settings map and when the key is missing, so
// callers need only one test for "not set".
QString setting(QWidget *parent, const QString &key) {
    const QVariantMap *settings = toolkit::owner_settings_map(parent);
    return settings ? settings->value(key).toString() : QString();
}

} // namespace

// The profile name is part of the key, so each cleaner remembers its own file: 1kyu gives
// "specialized_cleaner_1kyu_text_file". Changing a profile name would cut the window off from
// values stored under the old one.
QString SpecializedCleanerDialog::text_file_key(const QString &profile) {
    return QStringLiteral("specialized_cleaner_%1_text_file").arg(profile);
}

QString SpecializedCleanerDialog::book_title_key(const QString &profile) {
    return QStringLiteral("specialized_cleaner_%1_book_title").arg(profile);
}

// The kind is moved into kind_ before the body runs, so the body must read kind_ and not the
// parameter. Settings are taken from the parent, with the kind's default title as the fallback.
SpecializedCleanerDialog::SpecializedCleanerDialog(QWidget *parent, CleanerWindowKind kind)
    : toolkit::TopWindow(parent), kind_(std::move(kind)) {
    setWindowTitle(kind_.title);
    resize(kind_.size);
    set_min_size(kind_.minimum_size.width(), kind_.minimum_size.height());
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(14, 14, 14, 14);
    const QString title = setting(parent, book_title_key(kind_.profile));
    // Title and suffix go in through one arg call, so a percent sign with a digit in a stored
    // title stays as it is. The suffix follows the closing quotation mark directly and must bring
    // its own space.
    auto *heading = new QLabel(QStringLiteral("Specialized cleaner for '%1'%2")
                                   .arg(title.isEmpty() ? kind_.default_book_title : title, kind_.title_suffix),
                               central);
    QFont bold(QStringLiteral("Segoe UI"), 13);
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    auto *description = new QLabel(kind_.description, central);
    description->setStyleSheet(QStringLiteral("color: #666666"));
    layout->addWidget(description);

    auto *input = new QGroupBox(QStringLiteral("Input file"), central);
    auto *input_row = new QHBoxLayout(input);
    const QString default_file = setting(parent, text_file_key(kind_.profile));
    // A remembered path is offered only if it still names an existing file; otherwise the box
    // starts empty.
    path_ = new QLineEdit(!default_file.isEmpty() && QFileInfo(default_file).isFile() ? default_file : QString(),
                          input);
    input_row->addWidget(path_, 1);
    auto *browse = new QPushButton(QStringLiteral("Browse..."), input);
    input_row->addWidget(browse);
    layout->addWidget(input);

    // The entry exists only for kinds that ask for a start page. Code that uses start_page_ has to
    // test the same flag first, as _clean_options does.
    if (kind_.start_page) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(QStringLiteral("Regular text starts at @ page:"), central));
        start_page_ = new QLineEdit(QStringLiteral("16"), central);
        // The width follows the font: room for six digits plus a few pixels for the frame.
        start_page_->setFixedWidth(start_page_->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
        row->addWidget(start_page_);
        row->addStretch(1);
        layout->addLayout(row);
    }
    auto *rules = new QGroupBox(QStringLiteral("Cleanup rules"), central);
    auto *rules_layout = new QVBoxLayout(rules);
    // Boxes are added in the order of kind_.rules, and _clean_options pairs the two lists by
    // index. A box without a rule, or a different order, would set the wrong option.
    for (const CleanerRule &rule : kind_.rules) {
        auto *box = new QCheckBox(rule.text, rules);
        box->setChecked(true);
        rules_layout->addWidget(box);
        boxes_ << box;
    }
    layout->addWidget(rules);
    auto *stats_group = new QGroupBox(QStringLiteral("Preview statistics"), central);
    auto *stats_layout = new QVBoxLayout(stats_group);
    stats_ = new QLabel(QStringLiteral("Select a file and click Preview or Apply."), stats_group);
    stats_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    stats_layout->addWidget(stats_);
    layout->addWidget(stats_group, 1);
    auto *buttons = new QHBoxLayout;
    auto *preview = new QPushButton(QStringLiteral("Preview"), central);
    auto *close = new QPushButton(QStringLiteral("Close"), central);
    auto *apply = new QPushButton(QStringLiteral("Apply with Backup"), central);
    buttons->addWidget(preview);
    buttons->addStretch(1);
    buttons->addWidget(close);
    buttons->addWidget(apply);
    layout->addLayout(buttons);
    setCentralWidget(central);
    // Giving this as the context object makes Qt drop the connections together with the window, so
    // the lambdas cannot run on a destroyed dialog.
    connect(browse, &QPushButton::clicked, this, [this] { _browse(); });
    connect(preview, &QPushButton::clicked, this, [this] { _preview(); });
    connect(apply, &QPushButton::clicked, this, [this] { _apply(); });
    connect(close, &QPushButton::clicked, this, [this] { destroy_window(); });
}

QString SpecializedCleanerDialog::stats_text() const { return stats_->text(); }

// Each rule holds a pointer to a CleanOptions member, which the matching box sets through the .*
// operator. Options that have no box in this window keep the defaults of CleanOptions.
CleanOptions SpecializedCleanerDialog::_clean_options() const {
    CleanOptions options;
    for (qsizetype i = 0; i < boxes_.size(); ++i) options.*(kind_.rules[i].option) = boxes_[i]->isChecked();
    if (kind_.start_page) {
        // Windows with a start page work on text that already has its @NN markers, so making
        // markers from printed numbers is switched off whatever the default is.
        options.convert_page_numbers_to_markers = false;
        bool ok = false;
        const int page = start_page_->text().trimmed().toInt(&ok);
        // Text that is not a whole number falls back to 16, and numbers below 1 become 1: "abc"
        // gives 16, "-3" gives 1. The command line refuses the first case instead.
        options.regular_text_start_page = ok ? std::max(1, page) : 16;
    }
    return options;
}

namespace {

// An empty entry names the working folder, as a path does.
QString entered_path(const QLineEdit *entry) {
    // The "." passes the existence checks of the callers, but read_text_file rejects folders, so
    // an empty box ends in a "Could not read" error and not in a cleaned file.
    const QString path = entry->text().trimmed();
    return path.isEmpty() ? QStringLiteral(".") : path;
}

} // namespace

// Runs the whole cleaner on the current file and options but keeps only the statistics, so nothing
// on disk changes. It throws on a missing or unreadable file, and both callers catch that.
CleanStats SpecializedCleanerDialog::_load_preview_stats() const {
    const QString path = entered_path(path_);
    if (!QFileInfo::exists(path)) throw core::FileNotFoundError(path_->text().trimmed());
    return kind_.clean(read_text_file(path), _clean_options()).second;
}

// Shows the common counts for every kind and adds those that make sense for the profile. It
// replaces the whole label text, so nothing of an earlier run remains.
void SpecializedCleanerDialog::_set_stats(const CleanStats &s) {
    QStringList lines{QStringLiteral("Lines: %1 -> %2").arg(s.input_lines).arg(s.output_lines),
                      QStringLiteral("Removed separator lines: %1").arg(s.separators_removed),
                      QStringLiteral("Removed PAGE headers: %1").arg(s.extractor_page_headers_removed)};
    const bool kyu = kind_.profile == QLatin1String("1kyu"), meijin = kind_.profile == QLatin1String("meijin");
    // A profile that is neither of the other two gets these lines, so a new kind would need its
    // own case here.
    const bool mav = !kyu && !meijin;
    // Left out for the start-page window, where _clean_options turns the making of markers off.
    if (!mav) lines << QStringLiteral("Page markers added: %1").arg(s.page_markers_added);
    if (meijin) {
        lines << QStringLiteral("Printed page numbers removed: %1").arg(s.printed_page_numbers_removed);
        lines << QStringLiteral("Chapter headers added: %1").arg(s.chapter_headers_added);
    }
    if (mav) {
        lines << QStringLiteral("Form headers added: %1").arg(s.form_headers_added);
        lines << QStringLiteral("Level-3 headings added: %1").arg(s.diagram_headers_added);
        lines << QStringLiteral("Short diagram-label lines removed: %1").arg(s.single_letter_lines_removed);
    }
    lines << QStringLiteral("Hyphenated breaks joined: %1").arg(s.hyphen_joins);
    lines << QStringLiteral("Wrapped lines joined: %1").arg(s.wrapped_lines_joined);
    if (kind_.validates) {
        lines << QStringLiteral("Validation warnings: %1").arg(s.validation_errors);
        if (!s.validation_warnings.isEmpty()) {
            lines << QString() << QStringLiteral("Validation warnings:");
            // At most eight warnings are listed to keep the window small; with 11 warnings, the
            // last line reads "- ... 3 more".
            for (const QString &w : s.validation_warnings.mid(0, 8)) lines << QStringLiteral("- ") + w;
            if (s.validation_warnings.size() > 8)
                lines << QStringLiteral("- ... %1 more").arg(s.validation_warnings.size() - 8);
        }
    }
    stats_->setText(lines.join(u'\n'));
}

void SpecializedCleanerDialog::_browse() {
    const QString current = path_->text().trimmed();
    QString start = QDir::currentPath();
    // A path with an extension is taken for a file and its folder is opened; one without is taken
    // for a folder. So "/books/go.txt" and "/books" both start the dialog in "/books".
    if (!current.isEmpty()) start = QFileInfo(current).suffix().isEmpty() ? current : QFileInfo(current).absolutePath();
    toolkit::FileRequest request;
    request.title = QStringLiteral("Select text file");
    request.initial_dir = start;
    request.types = {{QStringLiteral("Text files"), QStringLiteral("*.txt")},
                     {QStringLiteral("All files"), QStringLiteral("*.*")}};
    const QString chosen = toolkit::dialogs().ask_open_file(this, request);
    // An empty answer means that no file was chosen, and the path already entered is kept.
    if (!chosen.isEmpty()) path_->setText(chosen);
}

void SpecializedCleanerDialog::_preview() {
    try {
        // If loading throws, _set_stats is not reached and the figures of the last good run stay
        // on screen.
        _set_stats(_load_preview_stats());
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, kind_.title,
                                      QStringLiteral("Preview failed:\n") + QString::fromUtf8(e.what()));
    }
}

// Nothing is written until the file has been found, a trial run has succeeded and the user has
// agreed. Each failure or refusal returns before the file is touched.
void SpecializedCleanerDialog::_apply() {
    const QString path = entered_path(path_);
    if (!QFileInfo::exists(path)) {
        toolkit::dialogs().show_error(this, kind_.title, QStringLiteral("File not found:\n") + path_->text().trimmed());
        return;
    }
    CleanStats stats;
    try {
        // The trial run serves two ends: it brings up read errors before any question is asked,
        // and it puts the figures on screen for the user to judge by.
        stats = _load_preview_stats();
        _set_stats(stats);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, kind_.title,
                                      QStringLiteral("Preview failed:\n") + QString::fromUtf8(e.what()));
        return;
    }
    // Asked only for kinds that validate, and only when there are warnings. The overwrite question
    // still follows a "yes" here, so such a file needs two confirmations.
    if (kind_.validates && !stats.validation_warnings.isEmpty() &&
        !toolkit::dialogs().ask_yes_no(this, kind_.title,
                                       QStringLiteral("Validation reported %1 warning(s).\n\nApply cleaner anyway?")
                                           .arg(stats.validation_warnings.size())))
        return;
    if (!toolkit::dialogs().ask_yes_no(
            this, kind_.title,
            QStringLiteral("Apply cleaner and overwrite this file?\n\n%1\n\nA timestamped backup will be created.")
                .arg(path)))
        return;
    try {
        // The empty output path selects overwriting, and true asks for the backup that the
        // question promised. The file is read and cleaned again here, so the figures shown
        // afterwards come from this run and not from the preview.
        const auto [output, cleaned] = kind_.clean_file(path, QString(), true, _clean_options());
        _set_stats(cleaned);
        toolkit::dialogs().show_info(this, kind_.title, QStringLiteral("Text cleaned successfully.\n\n") + output);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, kind_.title,
                                      QStringLiteral("Failed to clean text:\n") + QString::fromUtf8(e.what()));
    }
}

// The braces fill CleanerWindowKind by position, so the values must follow the order of its
// fields. This kind has neither validation nor a start page. The profile string also picks the
// statistics lines and the settings keys.
OneKyuCleanerDialog::OneKyuCleanerDialog(QWidget *parent)
    : SpecializedCleanerDialog(
          parent,
          {QStringLiteral("1kyu"),
           QStringLiteral("Clean Text - 1 kyu"),
           QStringLiteral("Choose which cleanup rules to apply. The file is overwritten only when you click Apply."),
           {720, 460},
           {680, 430},
           {{QStringLiteral("1. Remove extractor separator lines and PAGE N headers"),
             &CleanOptions::remove_extractor_separators},
            {QStringLiteral("2. Convert printed page numbers to @NN markers"),
             &CleanOptions::convert_page_numbers_to_markers},
            {full_stop_text(3), &CleanOptions::join_wrapped_lines_after_periods},
            {hyphen_text(4, "нас-", "таивала"), &CleanOptions::join_hyphenated_line_breaks}},
           &clean_1kyu_text,
           &clean_file_1kyu,
           false,
           false,
           QStringLiteral("1 kyu"),
           QString()}) {}

// Rule 1 depends on convert_page_numbers_to_markers, which _clean_options would force off if this
// kind had a start page, so it goes without that entry. The numbers in the rule texts are typed by
// hand and must follow the list order.
MeijinCleanerDialog::MeijinCleanerDialog(QWidget *parent)
    : SpecializedCleanerDialog(
          parent,
          {QStringLiteral("meijin"),
           QStringLiteral("Clean Text - Zuvuri"),
           QStringLiteral(
               "Classifies numeric lines as page numbers or chapter headers, then prepares Eklo Markup text."),
           {760, 520},
           {720, 480},
           {{QStringLiteral("1. Convert extractor PAGE N headers to @NN page markers and remove printed page numbers"),
             &CleanOptions::convert_page_numbers_to_markers},
            {QStringLiteral("2. Convert chapter numbers 1..41 to level-2 TOC headers (## N)"),
             &CleanOptions::convert_chapter_numbers_to_h2},
            {QStringLiteral("3. Validate page and chapter sequences; pages and chapters must be consecutive"),
             &CleanOptions::validate_sequences},
            {full_stop_text(4), &CleanOptions::join_wrapped_lines_after_periods},
            {hyphen_text(5, "празд-", "нования"), &CleanOptions::join_hyphenated_line_breaks},
            {QStringLiteral("6. Remove extractor separator lines"), &CleanOptions::remove_extractor_separators}},
           &clean_meijin_text,
           &clean_file_meijin,
           true,
           false,
           QStringLiteral("Zuvuri"),
           QString()}) {}

// The only kind here with both validation and a start page. Its suffix begins with a space because
// the heading joins it straight on: 'Mav Life & Death' том 1.
MavLifeDeathCleanerDialog::MavLifeDeathCleanerDialog(QWidget *parent)
    : SpecializedCleanerDialog(
          parent,
          {QStringLiteral("mav-life-death"),
           QStringLiteral("Clean Text - Mav Life & Death"),
           QStringLiteral("Keeps existing @NN page markers, removes extractor blocks, and adds Eklo Markup headings."),
           {800, 560},
           {740, 520},
           {{QStringLiteral("1. Remove extractor separator lines and PAGE NN headers; keep existing @NN markers"),
             &CleanOptions::remove_extractor_separators},
            {QString::fromUtf8("2. Add markup headings: ## Форма NN and ### captions/diagram titles"),
             &CleanOptions::add_book_markup_headings},
            {QStringLiteral("3. Remove short diagram-label lines such as \"a\", \"b\", and PDF symbol artifacts"),
             &CleanOptions::remove_single_letter_lines},
            {full_stop_text(4), &CleanOptions::join_wrapped_lines_after_periods},
            {hyphen_text(5, "выст-", "роенных"), &CleanOptions::join_hyphenated_line_breaks},
            {QStringLiteral("6. Validate page order and Form NN sequence"), &CleanOptions::validate_sequences}},
           &clean_mav_life_death_text,
           &clean_file_mav_life_death,
           true,
           true,
           QStringLiteral("Mav Life & Death"),
           QString::fromUtf8(" том 1")}) {}

// Each call makes a new window and does not look for one already open; the next two functions do
// the same. show returns at once, so the caller gets the pointer while the window is still in use.
OneKyuCleanerDialog *show_1kyu_cleaner(QWidget *parent) {
    auto *window = new OneKyuCleanerDialog(parent);
    window->show();
    return window;
}

MeijinCleanerDialog *show_meijin_cleaner(QWidget *parent) {
    auto *window = new MeijinCleanerDialog(parent);
    window->show();
    return window;
}

MavLifeDeathCleanerDialog *show_mav_life_death_cleaner(QWidget *parent) {
    auto *window = new MavLifeDeathCleanerDialog(parent);
    window->show();
    return window;
}

} // namespace eklo::book::editor::text_cleaners
