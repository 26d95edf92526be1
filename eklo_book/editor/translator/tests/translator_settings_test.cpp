/*
 * Checks the message automatic_form_issue gives for a form of automatic run settings, using a
 * table of cases on a book of 12 pages. Each case takes a copy of one valid form, applies its
 * change and states the expected message, where an empty string means the form passes. Several
 * cases sit exactly on a limit and others just past it, so the ranges are pinned together with the
 * wording.
 */
#include "eklo_book/editor/translator/translator_settings.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

#include <functional>

using namespace eklo::book::translator;

TEST(AutomaticSettingsChecks, TheFirstFailureIsReportedAndValidFormsPass) {
    // This form must pass by itself: "the defaults" expects no message, and the other cases blame
    // their own change for what they get. Fields not named here keep the defaults of
    // AutomaticForm.
    const AutomaticForm valid{
        .request_seconds = "0", .quota_minutes = "60", .engine = "Gemini API", .editor = "Agent API"};
    // Shared by the three translation cases with a bad range; the 12 in it is the page count
    // passed to the check below.
    const QString pages = QStringLiteral("Translate: enter pages from 1 to 12, with From <= To.");
    const struct {
        const char *name;
        std::function<void(AutomaticForm &)> change;
        QString issue;
    } cases[] = {
        {"the defaults", [](AutomaticForm &) {}, ""},
        {"a request delay of exactly an hour", [](AutomaticForm &f) { f.request_seconds = " 3600 "; }, ""},
        {"a request delay above an hour", [](AutomaticForm &f) { f.request_seconds = "3600.5"; },
         "Request delay must be between 0 and 3600 seconds."},
        {"a negative request delay", [](AutomaticForm &f) { f.request_seconds = "-1"; },
         "Request delay must be between 0 and 3600 seconds."},
        {"an infinite request delay", [](AutomaticForm &f) { f.request_seconds = "inf"; },
         "Request delay must be between 0 and 3600 seconds."},
        {"a request delay that is no number", [](AutomaticForm &f) { f.request_seconds = "5s"; },
         "Request delay must be a number of seconds."},
        {"a quota delay of a week", [](AutomaticForm &f) { f.quota_minutes = "10080"; }, ""},
        {"a quota delay below a minute", [](AutomaticForm &f) { f.quota_minutes = "0.5"; },
         "Quota delay must be between 1 and 10080 minutes."},
        {"a quota delay that is not a number", [](AutomaticForm &f) { f.quota_minutes = "nan"; },
         "Quota delay must be between 1 and 10080 minutes."},
        {"an empty quota delay", [](AutomaticForm &f) { f.quota_minutes = ""; },
         "Quota delay must be a number of minutes."},
        {"autostart without a stage",
         [](AutomaticForm &f) {
             // Having no stage is an issue only together with autostart; the next case turns
             // translate off alone and passes.
             f.autostart = true;
             f.translate = false;
         },
         "Select Translation, Editing, or both for automatic runs."},
        {"no stage without autostart", [](AutomaticForm &f) { f.translate = false; }, ""},
        {"the editor taken over as Codex files", [](AutomaticForm &f) { f.editor = "Codex files"; },
         "Select a direct provider for automatic translation and editing."},
        {"Codex files as the translator", [](AutomaticForm &f) { f.engine = "Codex files"; },
         "Select a direct provider for automatic translation and editing."},
        {"a range over the book",
         [](AutomaticForm &f) {
             // Both ends are inclusive, so 1 to 12 passes while 0 and 13 fail below.
             f.translate_scope = "Range";
             f.translate_from = "1";
             f.translate_to = "12";
         },
         ""},
        {"a range from page 0",
         [](AutomaticForm &f) {
             f.translate_scope = "Range";
             f.translate_from = "0";
             f.translate_to = "3";
         },
         pages},
        {"From above To",
         [](AutomaticForm &f) {
             f.translate_scope = "Range";
             f.translate_from = "5";
             f.translate_to = "4";
         },
         pages},
        {"To past the last page",
         [](AutomaticForm &f) {
             f.translate_scope = "Range";
             f.translate_from = "5";
             f.translate_to = "13";
         },
         pages},
        {"a page that is no whole number",
         [](AutomaticForm &f) {
             // 1.5 lies between 1 and 12 and below To, so it is refused for not being whole.
             f.edit_scope = "Range";
             f.edit_from = "1.5";
             f.edit_to = "3";
         },
         "Edit: enter pages from 1 to 12, with From <= To."},
        {"an automatic stage with a broken interval",
         [](AutomaticForm &f) {
             // The scope is not set to "Range" here, so From "x" and To "0" must not cause an
             // issue.
             f.edit_from = "x";
             f.edit_to = "0";
         },
         ""},
    };
    for (const auto &c : cases) {
        // A new copy for each case keeps one case's change from reaching the next.
        AutomaticForm form = valid;
        c.change(form);
        EXPECT_EQ(automatic_form_issue(form, 12), c.issue) << c.name;
    }
}
