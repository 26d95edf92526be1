/*
 * Drives the send dialog as a user would and checks what its widgets, the settings, the ".env"
 * file and the key store hold afterwards. A test first writes the saved choices it needs into the
 * fixture's settings and then builds the dialog, because the opening state is taken from them.
 * Boxes the dialog raises are answered by ScriptedDialogs, so one exists before an action that may
 * raise one. Send goes through on_ok, which either shows a message and leaves the dialog open or
 * finishes it and stores the choices.
 */
#include "eklo_book/editor/recognition/recognition_items.h"
#include "eklo_book/editor/recognition/recognition_send_dialog.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/logging.h"
#include "eklo_core/testing/test_files.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

using eklo::testing::read_file;

// The folder is declared first because the settings path is built from it. It is also destroyed
// last, after the objects that use it.
struct Fixture {
    QTemporaryDir dir;
    BookEditorSettings settings{dir.filePath("book_editor_config.json")};
    RecognitionSendContext context;
    Fixture() {
        // Values from the environment win over the key store and the ".env" file, so one set on
        // the developer's machine would change the key status and models expected below.
        for (const char *n : {"OPENROUTER_API_KEY", "NVIDIA_API_KEY", "OPENROUTER_MODEL", "NVIDIA_MODEL"}) qunsetenv(n);
        context.profiles = {"Corner", "Tesuji"};
        context.profile_settings = [](const QString &p) {
            // The two profiles take different routes to a size: a corner board uses its region, 9
            // x 7, the other its board, 13 x 13.
            return p == "Corner" ? QVariantMap{{"board_type", "corner"}, {"region_width", 9}, {"region_height", 7}}
                                 : QVariantMap{{"board_width", 13}, {"board_height", 13}};
        };
        context.page_count = 120;
        context.current_page = 4;
        context.book_id = 7;
        context.env_file = dir.filePath(".env");
        context.key_store = dir.filePath("keys.dpapi");
    }
    ~Fixture() {
        // The environment belongs to the whole process, and set_api_key writes into it, so a typed
        // key would otherwise reach the next test.
        for (const char *n : {"OPENROUTER_API_KEY", "NVIDIA_API_KEY", "OPENROUTER_MODEL", "NVIDIA_MODEL"}) qunsetenv(n);
    }
};

} // namespace

// One dialog goes through all the steps, so their order matters: a target is entered with the
// ticks the previous steps left.
TEST(RecognitionSendDialog, EnabledStatesAndProfileChoice) {
    Fixture fx;
    // The saved action and the saved interactive tick conflict: "single" has no interactive mode,
    // so the dialog must open with that box cleared and disabled.
    fx.settings.set("recognition_launch_action", "single");
    fx.settings.set("recognition_launch_interactive", true);
    fx.settings.set("recognition_launch_link_answers", true);
    fx.settings.set("recognition_launch_profile", "Tesuji");
    fx.settings.set("recognition_launch_content_mode", "4 - Full");
    // A content mode is saved with the profile it was chosen for and comes back only while that
    // profile is the selected one.
    fx.settings.set("recognition_launch_content_mode_profile", "Tesuji");
    RecognitionSendDialog d(fx.settings, fx.context);
    EXPECT_EQ(d.windowTitle(), "Send Diagrams to Recognition");
    EXPECT_TRUE(d.target("single")->isChecked());
    EXPECT_FALSE(d.interactive()->isChecked());
    EXPECT_FALSE(d.interactive()->isEnabled());
    EXPECT_FALSE(d.save_sgf()->isEnabled());
    EXPECT_EQ(d.content_mode()->currentText(), "4 - Full");
    // No size was saved, so the field shows Tesuji's board width.
    EXPECT_EQ(d.width()->text(), "13");

    d.set_target("batch");
    EXPECT_TRUE(d.interactive()->isEnabled());
    EXPECT_TRUE(d.link_answers()->isEnabled());
    EXPECT_FALSE(d.llm_model()->isEnabled());
    d.interactive()->setChecked(true);
    d.set_target("llm");
    EXPECT_FALSE(d.interactive()->isEnabled());
    EXPECT_TRUE(d.llm_model()->isEnabled());
    EXPECT_FALSE(d.form().interactive); // a disabled tick does not count
    // Linking answers depends on the database destination: without it the box loses its tick,
    // which came from the settings, and cannot be set again.
    d.save_db()->setChecked(false);
    EXPECT_FALSE(d.link_answers()->isChecked());
    EXPECT_FALSE(d.link_answers()->isEnabled());
    d.set_target("codex");
    EXPECT_TRUE(d.codex_model()->isEnabled());
    EXPECT_TRUE(d.codex_fallback()->isEnabled());
    EXPECT_FALSE(d.nvidia_model()->isEnabled());

    d.profile()->setCurrentText("Corner"); // the profile's size, and its own content mode
    EXPECT_EQ(d.width()->text(), "9");
    EXPECT_EQ(d.height()->text(), "7");
    EXPECT_EQ(d.content_mode()->currentText(), "Use profile setting");

    d.selection("range")->setChecked(true);
    EXPECT_TRUE(d.from()->isEnabled());
    EXPECT_FALSE(d.number()->isEnabled());
    // The last page comes from page_count in the context, here 120.
    d.button("Whole book")->click();
    EXPECT_EQ(d.end_page()->text(), "120");
    d.button("SGF only — import and merge later")->click();
    EXPECT_TRUE(d.save_sgf()->isChecked());
    EXPECT_FALSE(d.save_db()->isChecked());
}

// Covers the three ways out on the same settings: a refused Send, an accepted one and Cancel.
TEST(RecognitionSendDialog, SendChecksKeepTheDialogOpenAndSuccessStores) {
    Fixture fx;
    fx.settings.set("recognition_launch_action", "batch");
    ScriptedDialogs boxes;
    // The message is not announced with expect here, so messages are allowed in general and read
    // back from calls().
    boxes.allow_messages();
    auto *d = new RecognitionSendDialog(fx.settings, fx.context);
    d->save_sgf()->setChecked(false);
    d->save_db()->setChecked(false);
    d->on_ok();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].title, "Save destination");
    EXPECT_FALSE(d->finished());
    // The fallback true comes back because the key is absent; had the refused Send stored the
    // cleared box, this would be false.
    EXPECT_TRUE(fx.settings.get("recognition_launch_save_db", true).toBool()); // nothing stored yet

    // The lab target needs no destination, so the two boxes cleared above no longer stop the Send.
    d->set_target("lab");
    // Page numbers outside the book are limited, not refused: 0 becomes 1 and 9999 becomes 120.
    d->start_page()->setText("0");
    d->end_page()->setText("9999");
    d->on_ok();
    EXPECT_TRUE(d->finished());
    EXPECT_EQ(d->options().action, QString("lab"));
    EXPECT_EQ(d->options().start_page, 1);
    EXPECT_EQ(d->options().end_page, 120);
    EXPECT_EQ(fx.settings.get("recognition_launch_action").toString(), "lab");
    // No profile was saved and the context names no last lab profile, so the first in the list was
    // selected.
    EXPECT_EQ(fx.settings.get("recognition_launch_profile").toString(), "Corner");
    EXPECT_TRUE(read_file(fx.context.env_file).contains("NVIDIA_MODEL=nvidia/nemotron-nano-12b-v2-vl\n"));

    auto *cancelled = new RecognitionSendDialog(fx.settings, fx.context);
    // An options record without an action is how Cancel is told apart from a Send.
    cancelled->cancel();
    EXPECT_FALSE(cancelled->options().action);
}

// A book of corner diagrams (10 x 10 corners of 108 x 113 points): the default minimum keeps them.
// A minimum that drops every marked frame is refused in the dialog, in pixels as the filter counts,
// and the dialog stays open with its page range; a relaxed minimum then sends.
TEST(RecognitionSendDialog, ASizeFilterThatDropsEveryFrameKeepsTheDialogOpen) {
    Fixture fx;
    fx.settings.set("recognition_launch_action", "batch");
    // Pages 3, 4 and 5 have one frame each. A point counts as two pixels, so 108 x 113 points are
    // 216 x 226 pixels, above the default minimum of 120.
    fx.context.page_frames = [](int page) {
        QList<FrameEntry> out;
        if (page >= 3 && page <= 5) out.append({QRectF(60, 80, 108, 113), {}, {}, 0});
        return out;
    };
    ScriptedDialogs boxes;
    auto *d = new RecognitionSendDialog(fx.settings, fx.context);
    d->start_page()->setText("3");
    d->end_page()->setText("5");
    EXPECT_EQ(d->size_note()->text(), "The size filter keeps 3 of the 3 marked frames on these pages.");

    // 260 is more than both 216 and 226, so all three frames drop out.
    d->min_width()->setText("260");
    d->min_height()->setText("260");
    // The expected box is scripted before on_ok, which raises it during the call.
    boxes.expect(DialogCall::Warning, "No Diagrams");
    d->on_ok();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].message,
              "No diagrams to send with these filters:\n  pages 3-5\n  frame size 260-9999 x 260-9999 pixels\n"
              "  diagram selection 1\n\nRelax a filter (for example the minimum frame size), or mark the diagrams "
              "first (Scan Book / Find Diagrams, or Show Markup).\n\nThe smallest marked frame is 216 x 226 pixels.");
    EXPECT_FALSE(d->finished());
    EXPECT_EQ(d->start_page()->text(), "3");
    EXPECT_EQ(d->end_page()->text(), "5");

    d->min_width()->setText("200");
    d->min_height()->setText("200");
    d->on_ok();
    EXPECT_TRUE(d->finished());
    EXPECT_EQ(d->options().start_page, 3);
    // The list holds minimum then maximum for one dimension, then the same for the other.
    EXPECT_EQ(d->options().pixel_size_range, (QList<int>{200, 9999, 200, 9999}));
}

// The key is typed blank, then cancelled, then given, in that order, so the first two attempts are
// checked while no key exists.
TEST(RecognitionSendDialog, TypedKeyGoesToEnvironmentAndStoreOnly) {
    Fixture fx;
    fx.settings.set("recognition_launch_action", "nvidia");
    // Everything the program logs meanwhile goes to a file beside the settings, ".env" and the store.
    eklo::core::configure_logging({eklo::core::LogLevel::Debug, fx.dir.filePath("eklo.log"), false});
    // Resets logging on any way out, also when a failed ASSERT returns early. Being declared after
    // the fixture, it runs before the folder with the log file is removed.
    struct ResetLogging {
        ~ResetLogging() { eklo::core::configure_logging({}); }
    } reset_logging;
    ScriptedDialogs boxes;
    RecognitionSendDialog d(fx.settings, fx.context);
    EXPECT_EQ(d.key_status("NVIDIA_API_KEY")->text(), "API key: not configured");

    // Three spaces trim to nothing, which counts as no key: a warning follows and the status
    // stays.
    boxes.expect(DialogCall::String, "NVIDIA API key").answer_with(QString("   "));
    boxes.expect(DialogCall::Warning, "NVIDIA API key");
    d.set_api_key("NVIDIA_API_KEY");
    EXPECT_EQ(boxes.calls().back().message, "The key was not changed.");
    EXPECT_EQ(d.key_status("NVIDIA_API_KEY")->text(), "API key: not configured");

    // With no answer scripted the input box counts as cancelled, and no warning is expected after
    // it.
    boxes.expect(DialogCall::String, "NVIDIA API key"); // cancelled
    d.set_api_key("NVIDIA_API_KEY");
    EXPECT_TRUE(qgetenv("NVIDIA_API_KEY").isEmpty());

    boxes.expect(DialogCall::String, "NVIDIA API key").answer_with(QString(" nvapi-typed-secret "));
    d.set_api_key("NVIDIA_API_KEY");
    EXPECT_EQ(d.key_status("NVIDIA_API_KEY")->text(), "API key: configured");
    EXPECT_EQ(qgetenv("NVIDIA_API_KEY"), "nvapi-typed-secret");
    EXPECT_EQ(RecognitionKeyStore(fx.context.key_store).get("NVIDIA_API_KEY"), "nvapi-typed-secret");
    // The last box is still the input box: success shows no message of its own.
    EXPECT_TRUE(boxes.calls().back().kind == DialogCall::String);

    // A second dialog finds the key in the store, and Send writes the model lines.
    qunsetenv("NVIDIA_API_KEY");
    // The variable was just removed, so the key can only come from the store; building the dialog
    // puts it back into the environment.
    RecognitionSendDialog reopened(fx.settings, fx.context);
    EXPECT_EQ(reopened.key_status("NVIDIA_API_KEY")->text(), "API key: configured");
    EXPECT_EQ(qgetenv("NVIDIA_API_KEY"), "nvapi-typed-secret");
    d.on_ok();
    EXPECT_TRUE(QFile::exists(fx.context.env_file));
    EXPECT_TRUE(QFile::exists(fx.dir.filePath("book_editor_config.json")));
    // Hidden files are asked for because ".env" starts with a dot and would otherwise be left out
    // on Unix. The key store is scanned too, so the key may not stand there in clear.
    const QStringList written = QDir(fx.dir.path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : written)
        EXPECT_FALSE(read_file(fx.dir.filePath(name)).contains("nvapi-typed-secret")) << name.toStdString();

    // A store that cannot keep the key says so under the same title.
    Fixture broken;
    // The damaged file is written and closed before the dialog is built, so the store is
    // unreadable from the start. Building this fixture also cleared the environment again.
    QFile f(broken.context.key_store);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("damaged");
    f.close();
    RecognitionSendDialog again(broken.settings, broken.context);
    boxes.expect(DialogCall::String, "OpenRouter API key").answer_with(QString("sk-x"));
    boxes.expect(DialogCall::Error, "OpenRouter API key");
    again.set_api_key("OPENROUTER_API_KEY");
    EXPECT_TRUE(boxes.calls().back().message.startsWith("Could not save local settings:\n"));
    EXPECT_EQ(again.key_status("OPENROUTER_API_KEY")->text(), "API key: not configured");
    EXPECT_FALSE(read_file(broken.context.key_store).contains("sk-x"));
    // The unreadable store was logged, never a key.
    const QByteArray logged = read_file(fx.dir.filePath("eklo.log"));
    EXPECT_TRUE(logged.contains("Saved API keys are not readable")) << logged.constData();
    EXPECT_FALSE(logged.contains("sk-x"));
    EXPECT_FALSE(logged.contains("nvapi-typed-secret"));
}

// Positions and the scroll range are settled only once the window is on screen, so the test waits
// for that before measuring.
TEST(RecognitionSendDialog, WheelScrollsTheFormAndScreenshot) {
    Fixture fx;
    fx.settings.set("recognition_launch_action", "llm");
    RecognitionSendDialog d(fx.settings, fx.context);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    EXPECT_GE(d.size().width(), 660);
    EXPECT_GE(d.size().height(), 620);
    // The wheel moves the form one step per notch, also over a choice, whose value stays.
    const auto wheel = [](QWidget *target, int delta) {
        // 120 is one notch in Qt's wheel units, and a negative value scrolls down. The event goes
        // straight to the target widget, wherever the real pointer is.
        QWheelEvent event(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
    };
    QScrollBar *bar = d.scroll()->verticalScrollBar();
    // With nothing to scroll the bar would stay at 0 and the step checks below would mean nothing.
    ASSERT_GT(bar->maximum(), 0);
    d.content_mode()->setCurrentText("Auto");
    // A combo box normally changes its choice on the wheel, so both the bar and the text are
    // checked after the event.
    wheel(d.content_mode(), -120);
    EXPECT_EQ(bar->value(), bar->singleStep());
    EXPECT_EQ(d.content_mode()->currentText(), "Auto");
    wheel(d.profile(), -120);
    EXPECT_EQ(bar->value(), 2 * bar->singleStep());
    EXPECT_EQ(d.profile()->currentText(), "Corner");
    wheel(d.scroll()->viewport(), 120);
    EXPECT_EQ(bar->value(), bar->singleStep());
    // Back to the top, so that the picture shows the start of the form.
    bar->setValue(0);
    const QImage shot = d.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    // The picture is rendered in any case but saved only when the variable names a folder.
    const QString out = qEnvironmentVariable("EKLO_SCREENSHOT_DIR");
    if (!out.isEmpty()) shot.save(QDir(out).filePath("recognition_send_dialog.png"));
}
