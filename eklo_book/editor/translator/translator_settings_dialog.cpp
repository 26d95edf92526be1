/*
 * Builds a two-tab dialog from the translator's in-memory options, keys and journal state, and
 * writes the edited values back in one pass. The widgets hold the edits until save() takes a
 * snapshot of the automatic fields, has it checked, stores the keys and then updates the options,
 * the journal and the draft store in that order. The steps that can refuse with a message come
 * before the first change to the options, so a refused save leaves those as they were. The
 * translator's entry point for opening the dialog and its page count, which bounds the ranges, are
 * here as well.
 */
#include "eklo_book/editor/translator/translator_settings_dialog.h"

#include "eklo_book/editor/translator/translator_dialog.h"
#include "eklo_book/editor/translator/translator_log_window.h"
#include "eklo_book/editor/translator/translator_model_selectors.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/var_binders.h"

#include <QFontMetrics>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace eklo::book::translator {

namespace {

// Accepts an option stored as a number or as text, since either may be in the record: 1.5 gives
// "1.5" and " 7 " gives "7". Blank text, null, a missing value or another type gives the fallback.
QString number_text(const QJsonValue &value, const QString &fallback) {
    if (value.isDouble()) return QString::number(value.toDouble());
    if (value.isString() && !value.toString().trimmed().isEmpty()) return value.toString().trimmed();
    return fallback;
}

// A number counts as on when it is not zero. Text is on only as exactly "true" or "1", so "True"
// or "yes" gives false and not the fallback, which is left for missing values and other types.
bool option_flag(const JsonRecord &options, const char *key, bool fallback) {
    const QJsonValue v = options.value(QString::fromLatin1(key));
    if (v.isBool()) return v.toBool();
    if (v.isDouble()) return v.toDouble() != 0;
    if (v.isString()) return v.toString() == QLatin1String("true") || v.toString() == QLatin1String("1");
    return fallback;
}

// Sets a lower bound on the width, measured in average characters of the widget's own font. It
// does not limit how much text can be typed.
void set_chars(QWidget *widget, int chars) {
    widget->setMinimumWidth(QFontMetrics(widget->font()).averageCharWidth() * chars);
}

} // namespace

QString key_storage_note() {
#ifdef Q_OS_WIN
    return QStringLiteral("Keys are saved encrypted with Windows DPAPI for this Windows user.");
#else
    return QStringLiteral("Keys are saved encrypted for this user.");
#endif
}

// Fills the fields from translator_.options and translator_.keys, with defaults where an option is
// missing. The translator and the key store are held by reference, so both must outlive the
// dialog.
TranslatorSettingsDialog::TranslatorSettingsDialog(TranslatorDialog &translator, const SecretStore *keys)
    : QDialog(&translator), translator_(translator), secrets_(keys ? *keys : *translator.secrets) {
    setWindowTitle(QStringLiteral("Translator settings"));
    setModal(true);
    setMinimumWidth(760);
    const JsonRecord &o = translator_.options;
    auto *root = new QVBoxLayout(this);
    tabs = new QTabWidget(this);
    root->addWidget(tabs);

    // "API / Terminology"
    auto *api = new QWidget(tabs);
    auto *api_layout = new QVBoxLayout(api);
    auto *form = new QFormLayout;
    const auto masked = [&](const char *name) {
        auto *field = new QLineEdit(translator_.keys.value(QString::fromLatin1(name)), api);
        // Password mode changes only what is drawn. text() still returns the real key, which
        // save() depends on.
        field->setEchoMode(QLineEdit::Password);
        set_chars(field, 55);
        return field;
    };
    deepl = masked("deepl");
    agent = masked("agent");
    gemini = masked("gemini");
    endpoint_var.set(o.text(QStringLiteral("endpoint")));
    endpoint = new QLineEdit(api);
    set_chars(endpoint, 55);
    toolkit::bind(endpoint_var, endpoint);
    model.set(o.text(QStringLiteral("model")));
    // Without an editing model of its own, the field starts with the translation model. save()
    // writes the two separately, so after the first save a change to one no longer carries over to
    // the other.
    editor_model.set(o.text(QStringLiteral("editor_model")).isEmpty() ? o.text(QStringLiteral("model"))
                                                                      : o.text(QStringLiteral("editor_model")));
    codex_model.set(o.text(QStringLiteral("codex_model")));
    codex_editor_model.set(o.text(QStringLiteral("codex_editor_model")));
    claude_model.set(o.text(QStringLiteral("claude_model")));
    claude_editor_model.set(o.text(QStringLiteral("claude_editor_model")));
    // Both selectors get the same endpoint_var that the URL field is bound to, so there is one
    // endpoint for translation and editing, while each selector has its own model variable.
    model_selector = new ModelSelector(api, model, endpoint_var);
    editor_selector = new ModelSelector(api, editor_model, endpoint_var);
    gemini_model = new QComboBox(api);
    gemini_model->setEditable(true);
    gemini_model->addItems({QStringLiteral("gemini-3.5-flash-lite"), QStringLiteral("gemini-3.1-flash-lite"),
                            QStringLiteral("gemini-3.8-flash")});
    const QString stored_gemini = o.text(QStringLiteral("gemini_model"));
    // The box is editable, so a stored model that is not among the three listed is still shown and
    // saved back unchanged. The fixed lists on the other tab need extra steps for that.
    gemini_model->setCurrentText(stored_gemini.isEmpty() ? QStringLiteral("gemini-3.5-flash-lite") : stored_gemini);
    set_chars(gemini_model, 55);
    form->addRow(QStringLiteral("DeepL API key"), deepl);
    form->addRow(QStringLiteral("Agent API key"), agent);
    form->addRow(QStringLiteral("Agent API base URL (HTTPS, including /v1)"), endpoint);
    form->addRow(QStringLiteral("Translation model (OpenRouter / Agent API)"), model_selector);
    form->addRow(QStringLiteral("Gemini API key (Google AI Studio)"), gemini);
    form->addRow(QStringLiteral("Gemini model (direct Google API)"), gemini_model);
    form->addRow(QStringLiteral("Editing model (OpenRouter / Agent API)"), editor_selector);
    form->addRow(QStringLiteral("Codex CLI translation model"), new CodexModelSelector(api, codex_model));
    form->addRow(QStringLiteral("Codex CLI editing model"), new CodexModelSelector(api, codex_editor_model));
    form->addRow(QStringLiteral("Claude CLI translation model"),
                 new CodexModelSelector(api, claude_model, CLAUDE_MODELS()));
    form->addRow(QStringLiteral("Claude CLI editing model"),
                 new CodexModelSelector(api, claude_editor_model, CLAUDE_MODELS()));
    api_layout->addLayout(form);
    key_note = new QLabel(key_storage_note() +
                              QStringLiteral("\nCodex CLI uses its own ChatGPT sign-in (codex login) and needs no "
                                             "Eklo API key.\nClaude CLI uses its Claude account sign-in (claude "
                                             "auth login), not ANTHROPIC_API_KEY.\nCLI default leaves --model "
                                             "unset and ignores CLI settings; named models require account "
                                             "access."),
                          api);
    api_layout->addWidget(key_note);
    auto *buttons = new QHBoxLayout;
    auto *openrouter = new QPushButton(QStringLiteral("Use OpenRouter"), api);
    auto *codex_sign_in = new QPushButton(QStringLiteral("Sign in to Codex CLI…"), api);
    auto *claude_sign_in = new QPushButton(QStringLiteral("Sign in to Claude CLI…"), api);
    save_button = new QPushButton(QStringLiteral("Save"), api);
    for (QPushButton *b : {openrouter, codex_sign_in, claude_sign_in}) buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(save_button);
    api_layout->addLayout(buttons);
    api_layout->addWidget(new QLabel(QStringLiteral("Agent API uses separate translation/editing models with the same "
                                                    "key and URL.\nDirect Gemini API uses its separate key and model "
                                                    "above."),
                                     api));
    preserve_variants = new QCheckBox(
        QStringLiteral("Preserve source term variants (use the closest approved Ukrainian synonym)"), api);
    preserve_variants->setChecked(option_flag(o, "preserve_term_variants", false));
    api_layout->addWidget(preserve_variants);
    api_layout->addWidget(
        new QLabel(QStringLiteral("Saved for this book. If no close Ukrainian synonym exists, use the "
                                  "preferred term.\nBook-specific terminology overrides take "
                                  "priority. Existing translations are not rewritten."),
                   api));
    api_layout->addStretch(1);
    tabs->addTab(api, QStringLiteral("API / Terminology"));
    // Each selector is switched by its own call because the translation and editing models are
    // separate choices.
    connect(openrouter, &QPushButton::clicked, this, [this] {
        model_selector->use_openrouter();
        editor_selector->use_openrouter();
    });
    connect(codex_sign_in, &QPushButton::clicked, this, [this] { translator_.sign_in_codex(); });
    connect(claude_sign_in, &QPushButton::clicked, this, [this] { translator_.sign_in_claude(); });

    // "Automatic"
    auto *automatic = new QWidget(tabs);
    auto *automatic_layout = new QVBoxLayout(automatic);
    auto *frame = new QGroupBox(QStringLiteral("Automatic translation and editing — this book"), automatic);
    auto *grid = new QGridLayout(frame);
    // Taken once as the default upper page for both ranges. save() asks last_page() again when it
    // checks them.
    const QString last = QString::number(translator_.last_page());
    autostart = new QCheckBox(QStringLiteral("Book editor autostart — On / Off"), frame);
    autostart->setChecked(option_flag(o, "gemini_auto_resume", false));
    auto_translate = new QCheckBox(QStringLiteral("Translation (selected provider)"), frame);
    // Translation is on when the option is missing, while editing and autostart are off. These
    // match the defaults of AutomaticForm.
    auto_translate->setChecked(option_flag(o, "auto_translate", true));
    auto_edit = new QCheckBox(QStringLiteral("Editing (selected editor)"), frame);
    auto_edit->setChecked(option_flag(o, "auto_edit", false));
    // Builds one stage's page choice over two grid rows, with the scope at row and From/To at row
    // + 1. The calls with 2 and 5 therefore fill rows 2 to 3 and 5 to 6, and the rows placed
    // around them must keep clear of those. The widget pointers are passed by reference so that
    // the dialog's own members are set.
    const auto scope_row = [&](int row, const char *key, QComboBox *&scope, QLineEdit *&from, QLineEdit *&to,
                               const char *from_key, const char *to_key) {
        grid->addWidget(new QLabel(QStringLiteral("Pages"), frame), row, 0);
        scope = new QComboBox(frame);
        scope->addItems({QStringLiteral("Automatic"), QStringLiteral("Range")});
        const QString stored = o.text(QString::fromLatin1(key));
        // Text other than "Range", including an empty option, is shown as "Automatic", so the box
        // has a valid choice from the start.
        scope->setCurrentText(stored == QLatin1String("Range") ? stored : QStringLiteral("Automatic"));
        grid->addWidget(scope, row, 1);
        auto *range = new QHBoxLayout;
        from = new QLineEdit(number_text(o.value(QString::fromLatin1(from_key)), QStringLiteral("1")), frame);
        // A missing upper page becomes the book's last page. A stored one is shown as it is, even
        // when the book now has fewer pages, and with the scope at "Range" save() then refuses it.
        to = new QLineEdit(number_text(o.value(QString::fromLatin1(to_key)), last), frame);
        for (QLineEdit *edit : {from, to}) set_chars(edit, 7);
        range->addWidget(new QLabel(QStringLiteral("From"), frame));
        range->addWidget(from);
        range->addWidget(new QLabel(QStringLiteral("To"), frame));
        range->addWidget(to);
        range->addStretch(1);
        grid->addLayout(range, row + 1, 1);
        // Connected after setCurrentText() on purpose: switch_ranges() reads the widgets of both
        // stages, and while the first row is being built those of the second are still null.
        connect(scope, &QComboBox::currentTextChanged, this, [this] { switch_ranges(); });
    };
    grid->addWidget(autostart, 0, 0, 1, 2);
    grid->addWidget(auto_translate, 1, 0, 1, 2);
    scope_row(2, "auto_translate_scope", translate_scope, translate_from, translate_to, "auto_translate_from",
              "auto_translate_to");
    grid->addWidget(auto_edit, 4, 0, 1, 2);
    scope_row(5, "auto_edit_scope", edit_scope, edit_from, edit_to, "auto_edit_from", "auto_edit_to");
    auto *separator = new QFrame(frame);
    separator->setFrameShape(QFrame::HLine);
    grid->addWidget(separator, 7, 0, 1, 2);
    // The fallbacks, 0 seconds and 60 minutes, lie inside the limits that automatic_form_issue()
    // accepts, so an untouched new book passes those two checks.
    request_seconds = new QLineEdit(number_text(o.value(QStringLiteral("auto_request_seconds")), QStringLiteral("0")),
                                    frame);
    quota_minutes = new QLineEdit(number_text(o.value(QStringLiteral("auto_quota_minutes")), QStringLiteral("60")),
                                  frame);
    for (QLineEdit *edit : {request_seconds, quota_minutes}) set_chars(edit, 10);
    grid->addWidget(new QLabel(QStringLiteral("Between API requests (seconds)"), frame), 8, 0);
    grid->addWidget(request_seconds, 8, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("After latest rate-limit error (minutes)"), frame), 9, 0);
    grid->addWidget(quota_minutes, 9, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Automatic: all pending pages. Range: pending pages within the "
                                              "interval.\nExisting results are kept. Editing is saved for Review / "
                                              "Apply."),
                               frame),
                    10, 0, 1, 2);
    log_button = new QPushButton(QStringLiteral("Translation activity log"), frame);
    grid->addWidget(log_button, 11, 0, Qt::AlignLeft);
    connect(log_button, &QPushButton::clicked, this, [this] { show_log(this, *translator_.journal); });
    // The state is read once while the dialog is built, so the label describes the moment of
    // opening and not later changes.
    const JsonRecord state = translator_.journal->state();
    const bool paused = state.value(QStringLiteral("paused")).toBool();
    // The first match wins: an error reason comes before a plain pause, and a pause before the
    // autostart box. A book with autostart on and paused set to true therefore reads "Paused", not
    // "Enabled".
    run_state = new QLabel(state.text(QStringLiteral("pause_reason")) == QLatin1String("run_error")
                               ? QStringLiteral("Paused after an error. Save with On enabled to resume.")
                           : paused                 ? QStringLiteral("Paused. Save with On enabled to resume.")
                           : autostart->isChecked() ? QStringLiteral("Enabled: runs when the book editor is open.")
                                                    : QStringLiteral("Off"),
                           frame);
    grid->addWidget(run_state, 12, 0, 1, 2);
    auto_engine = new QComboBox(frame);
    auto_engine->addItems({QStringLiteral("DeepL"), QStringLiteral("Gemini API"), QStringLiteral("Agent API"),
                           QStringLiteral("Codex CLI"), QStringLiteral("Claude CLI")});
    auto_engine->setMinimumContentsLength(18);
    const QString stored_engine = o.text(QStringLiteral("auto_engine"));
    // On a box that is not editable, setCurrentText() ignores text missing from the list and
    // leaves the current item, here "DeepL". The later findText() step deals with a stored engine
    // of that kind.
    auto_engine->setCurrentText(stored_engine.isEmpty() ? QStringLiteral("Gemini API") : stored_engine);
    auto_editor = new QComboBox(frame);
    auto_editor->addItems({QStringLiteral("Gemini API"), QStringLiteral("Agent API"), QStringLiteral("Codex CLI"),
                           QStringLiteral("Claude CLI")});
    auto_editor->setMinimumContentsLength(18);
    // The automatic editor is looked up in three steps: its own option, then the general
    // "editor_engine", then "Agent API". A book that has only the general choice starts from that
    // one.
    QString stored_editor = o.text(QStringLiteral("auto_editor_engine"));
    if (stored_editor.isEmpty()) stored_editor = o.text(QStringLiteral("editor_engine"));
    if (stored_editor.isEmpty()) stored_editor = QStringLiteral("Agent API");
    // A choice outside the list (such as "Codex files") is kept, so that the save refuses it.
    if (auto_editor->findText(stored_editor) < 0) auto_editor->addItem(stored_editor);
    auto_editor->setCurrentText(stored_editor);
    // An engine outside the list is added and selected again, because the first attempt found no
    // match. Otherwise "DeepL" would stay selected and a save would replace the user's choice
    // without a word. The test for empty text keeps a missing option from adding a blank item over
    // the "Gemini API" default.
    if (!stored_engine.isEmpty() && auto_engine->findText(stored_engine) < 0) {
        auto_engine->addItem(stored_engine);
        auto_engine->setCurrentText(stored_engine);
    }
    grid->addWidget(new QLabel(QStringLiteral("Automatic translator"), frame), 13, 0);
    grid->addWidget(auto_engine, 13, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(QStringLiteral("Automatic editor"), frame), 14, 0);
    grid->addWidget(auto_editor, 14, 1, Qt::AlignLeft);
    follow_server = new QCheckBox(QStringLiteral("Wait as long as the provider asks (e.g. until a daily quota resets)"),
                                  frame);
    follow_server->setChecked(option_flag(o, "auto_quota_follow_server", false));
    grid->addWidget(follow_server, 15, 0, 1, 2);
    automatic_layout->addWidget(frame);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    automatic_save_button = new QPushButton(QStringLiteral("Save"), automatic);
    bottom->addWidget(automatic_save_button);
    automatic_layout->addLayout(bottom);
    automatic_layout->addStretch(1);
    tabs->addTab(automatic, QStringLiteral("Automatic"));
    // When autostart is on, the dialog opens on the tab that shows the state of the runs.
    if (autostart->isChecked()) tabs->setCurrentIndex(1);
    // The signals fire only on a later change, so the enabled state of the page fields is set once
    // here, now that both rows exist.
    switch_ranges();
    for (QPushButton *b : {save_button, automatic_save_button}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, which would let Enter
        // in a field press Save.
        b->setAutoDefault(false);
        // The dialog closes only after a successful save. On a refusal it stays open with the
        // typed text intact for correction.
        connect(b, &QPushButton::clicked, this, [this] {
            if (save()) accept();
        });
    }
}

// Page fields are only disabled, not cleared, so going from "Range" to "Automatic" and back brings
// the typed pages back. Their text is still collected by automatic_form() but is not checked while
// the scope is "Automatic".
void TranslatorSettingsDialog::switch_ranges() {
    const bool translate = translate_scope->currentText() == QLatin1String("Range");
    const bool edit = edit_scope->currentText() == QLatin1String("Range");
    translate_from->setEnabled(translate);
    translate_to->setEnabled(translate);
    edit_from->setEnabled(edit);
    edit_to->setEnabled(edit);
}

// Copies the texts as typed, without trimming or parsing. save() uses this one copy for both the
// check and the writing, so the values written are the ones that passed.
AutomaticForm TranslatorSettingsDialog::automatic_form() const {
    AutomaticForm f;
    f.request_seconds = request_seconds->text();
    f.quota_minutes = quota_minutes->text();
    f.autostart = autostart->isChecked();
    f.translate = auto_translate->isChecked();
    f.edit = auto_edit->isChecked();
    f.engine = auto_engine->currentText();
    f.editor = auto_editor->currentText();
    f.translate_scope = translate_scope->currentText();
    f.translate_from = translate_from->text();
    f.translate_to = translate_to->text();
    f.edit_scope = edit_scope->currentText();
    f.edit_from = edit_from->text();
    f.edit_to = edit_to->text();
    return f;
}

bool TranslatorSettingsDialog::save() {
    const AutomaticForm f = automatic_form();
    const QString issue = automatic_form_issue(f, translator_.last_page());
    if (!issue.isEmpty()) {
        toolkit::dialogs().show_error(this, QStringLiteral("Automatic tasks"), issue);
        return false;
    }
    // The three names go in even when a field was cleared, which stores an empty string. By the
    // rule of provider_key() an empty stored value still counts, so clearing a field does not
    // bring the environment variable back into use.
    const QMap<QString, QString> values{{QStringLiteral("deepl"), deepl->text().trimmed()},
                                        {QStringLiteral("agent"), agent->text().trimmed()},
                                        {QStringLiteral("gemini"), gemini->text().trimmed()}};
    try {
        secrets_.save(values);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Key storage"), core::error_text(e));
        return false;
    }
    // The keys in memory change only once the store has taken them, so a failed write leaves the
    // session on the old ones. Entries under other names are left alone.
    for (auto it = values.begin(); it != values.end(); ++it) translator_.keys[it.key()] = it.value();

    // A reference to the translator's live options: each set() below takes effect in the session
    // at once, before the draft store is written.
    JsonRecord &o = translator_.options;
    const std::pair<const char *, QString> texts[] = {
        {"endpoint", endpoint->text()},       {"model", model.get()},
        {"editor_model", editor_model.get()}, {"gemini_model", gemini_model->currentText()},
        {"codex_model", codex_model.get()},   {"codex_editor_model", codex_editor_model.get()},
        {"claude_model", claude_model.get()}, {"claude_editor_model", claude_editor_model.get()}};
    for (const auto &[key, value] : texts) o.set(QString::fromLatin1(key), value.trimmed());
    o.set(QStringLiteral("preserve_term_variants"), preserve_variants->isChecked());
    o.set(QStringLiteral("gemini_auto_resume"), f.autostart);
    o.set(QStringLiteral("auto_translate"), f.translate);
    o.set(QStringLiteral("auto_edit"), f.edit);
    // Dereferenced without a test because automatic_form_issue() has already parsed the same two
    // texts and refused them if they gave nothing. Keep the check ahead of this, on the same form.
    o.set(QStringLiteral("auto_request_seconds"), *read_decimal(f.request_seconds));
    o.set(QStringLiteral("auto_quota_minutes"), *read_decimal(f.quota_minutes));
    o.set(QStringLiteral("auto_quota_follow_server"), follow_server->isChecked());
    o.set(QStringLiteral("auto_translate_scope"), f.translate_scope);
    o.set(QStringLiteral("auto_edit_scope"), f.edit_scope);
    // Pages are written only for "Range". If 5 and 20 are stored and the user saves "Automatic",
    // both stay in the options and appear again when the dialog is next opened. toInt() needs no
    // success flag here, since the check has parsed the same text.
    if (f.translate_scope == QLatin1String("Range")) {
        o.set(QStringLiteral("auto_translate_from"), f.translate_from.trimmed().toInt());
        o.set(QStringLiteral("auto_translate_to"), f.translate_to.trimmed().toInt());
    }
    if (f.edit_scope == QLatin1String("Range")) {
        o.set(QStringLiteral("auto_edit_from"), f.edit_from.trimmed().toInt());
        o.set(QStringLiteral("auto_edit_to"), f.edit_to.trimmed().toInt());
    }
    o.set(QStringLiteral("auto_engine"), f.engine);
    o.set(QStringLiteral("auto_editor_engine"), f.editor);

    // Saving lifts a pause whether autostart is on or off. Both fields are reset together because
    // the state label tests pause_reason on its own, so resetting only paused could leave the
    // error text showing.
    JsonRecord lift;
    lift.set(QStringLiteral("paused"), false);
    lift.set(QStringLiteral("pause_reason"), QJsonValue::Null);
    translator_.journal->update(lift);
    translator_.journal->log_settings(f.autostart);
    const JsonRecord chosen = o;
    // The chosen options are laid over the stored record instead of replacing it: stored {a: 1, b:
    // 2} with chosen {b: 3} gives {a: 1, b: 3}. Members that only the store has therefore survive,
    // and the dialog's values win on a clash. With nothing stored yet, the merge starts from an
    // empty record.
    translator_.store->merge(QStringLiteral("@options"), [&chosen](std::optional<JsonRecord> stored) {
        JsonRecord merged = stored.value_or(JsonRecord());
        for (const auto &[key, value] : chosen.members()) merged.set(key, value);
        return merged;
    });
    translator_.refresh_terms();
    translator_.refresh_list();
    return true;
}

// Does nothing while the translator is busy, so the options and keys are not changed from here
// during its work. The result of exec() is not needed because save() has already applied
// everything.
void TranslatorDialog::configure_api() {
    if (busy) return;
    TranslatorSettingsDialog dialog(*this);
    dialog.exec();
}

// Takes the largest page among units of kind "Page", whatever their order: 3, 12, 7 gives 12.
// Without such units it returns 1, so the range check still has a valid span, 1 to 1.
int TranslatorDialog::last_page() const {
    int last = 0;
    for (const TranslationUnit &unit : units)
        if (unit.kind == QLatin1String("Page")) last = std::max(last, unit.page);
    return last > 0 ? last : 1;
}

} // namespace eklo::book::translator
