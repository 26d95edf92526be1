// The reading window's account, data source, language, view options, font, bookmarks, error
// report and connection light, on a copy of the sample bookshelf.
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tagged_text.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_reader/auth/auth_manager.h"
#include "eklo_reader/auth/connection_manager.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/core/reader_app.h"
#include "eklo_reader/core/session_manager.h"
#include "eklo_reader/core/tests/state_dir_fixture.h"
#include "eklo_reader/diagrams/lightweight_viewer.h"
#include "eklo_reader/features/text_reader_feature.h"
#include "eklo_reader/problems/controller.h"
#include "eklo_reader/problems/solver_window.h"
#include "eklo_reader/ui/book_selection_dialog.h"
#include "eklo_reader/ui/connection_status_widget.h"
#include "eklo_reader/ui/error_report.h"
#include "eklo_reader/ui/main_window.h"
#include "eklo_reader/ui/tests/changed_bookshelf.h"
#include "eklo_reader/ui/tests/guest_reader.h"
#include "eklo_reader/ui/tests/reader_window_test_peer.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>
#include <thread>

using namespace eklo::reader;
using eklo::toolkit::testing::DialogCall;

namespace {

bool wait_until(const std::function<bool()> &done) {
    QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class ReaderOptionsTest : public test_support::StateDirTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StateDirTest::SetUp());
        shelf = state_path("sample.db");
        if (shelf_change().isEmpty()) ASSERT_TRUE(QFile::copy(QStringLiteral(EKLO_SAMPLE_BOOKSHELF), shelf));
        else
            ASSERT_NO_FATAL_FAILURE(
                test_support::copy_bookshelf_with(QStringLiteral(EKLO_SAMPLE_BOOKSHELF), shelf, shelf_change()));
        app = test_support::offline_reader_app(state_path("none.json"));
        main = test_support::open_guest_window(*app, shelf);
        reader = qobject_cast<MainReaderWindow *>(main.get());
        ASSERT_TRUE(reader && reader->book_id);
        reader->show();
        // The book choice that a sign-in or a new source shows is answered with its selection.
        QObject::connect(&chooser, &QTimer::timeout, [this] {
            if (auto *dialog = qobject_cast<BookSelectionDialog *>(QApplication::activeModalWidget())) {
                ++book_choices;
                box_before_choice = boxes.calls().empty() ? QString() : boxes.calls().back().title;
                dialog->choose_selected();
            }
        });
        chooser.start(20);
    }
    void TearDown() override {
        chooser.stop();
        main.reset();
        app.reset();
        StateDirTest::TearDown();
    }
    // A statement that changes the copy of the sample bookshelf before the window opens.
    virtual QString shelf_change() const { return {}; }
    ReaderWindowTestPeer peer() const { return ReaderWindowTestPeer(reader); }
    QString last_message() const { return boxes.calls().empty() ? QString() : boxes.calls().back().message; }
    // The page's last diagram in the diagram window, with no diagram opened by the page itself.
    LightweightDiagramViewerWindow *open_last_diagram_of(int page) {
        reader->auto_open_first.set(false);
        peer().on_auto_open_changed();
        peer().goto_page(page);
        if (peer().diagram_items().isEmpty()) return nullptr;
        peer().open_diagram_window(peer().diagram_items().last());
        return qobject_cast<LightweightDiagramViewerWindow *>(reader->diagram_viewer.data());
    }
    QString account_line() const {
        for (QLabel *label : reader->statusBar()->findChildren<QLabel *>())
            if (label->text() == reader->account_var.get()) return label->text();
        return {};
    }

    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    QString shelf;
    QTimer chooser;
    int book_choices = 0;
    QString box_before_choice; // the title of the last box before the latest book choice
    std::unique_ptr<ReaderApp> app;
    std::unique_ptr<QWidget> main;
    MainReaderWindow *reader = nullptr;
};

QVariantMap user(const QString &name) {
    return {{"user_id", 7}, {"username", name}, {"access_level", "FULL"}, {"allowed_books", QVariantList{1, 2}}};
}

} // namespace

// Sign-in from the guest, sign-out back to the guest, and a cancelled sign-in while signed in,
// which leaves the guest (the old account was signed out first).
TEST_F(ReaderOptionsTest, SignInAndOutMoveBetweenGuestAndAccount) {
    EXPECT_EQ(reader->account_var.get(), "Guest");
    bool sign_in = true;
    app->sign_in = [&](QWidget *, ReaderApp &a) {
        if (sign_in) a.auth->set_current_user(user("anna"), false);
        return sign_in;
    };
    boxes.allow_messages();
    peer().login_user();
    EXPECT_EQ(boxes.calls().back().title, "Login successful");
    EXPECT_EQ(last_message(), "Signed in successfully.\n\nSelect a book to read.");
    EXPECT_EQ(reader->account_var.get(), "Signed in: anna");
    EXPECT_EQ(account_line(), "Signed in: anna");
    QStringList menu;
    for (QAction *a : reader->file_menu->actions()) menu << a->text();
    EXPECT_TRUE(menu.contains("Signed in: anna (Full)"));
    ASSERT_TRUE(app->session->get_user_session());
    EXPECT_EQ(app->session->get_user_session()->value("username").toString(), "anna");
    // The book choice over the open source comes after the box that asks for it.
    EXPECT_EQ(book_choices, 1);
    EXPECT_EQ(box_before_choice, "Login successful");

    boxes.expect(DialogCall::YesNo, "Logout").answer_with(true);
    peer().logout_user();
    EXPECT_TRUE(app->auth->is_guest_mode());
    EXPECT_EQ(reader->account_var.get(), "Guest");
    EXPECT_EQ(reader->status_var.get(), "Guest preview mode");
    EXPECT_FALSE(app->session->get_user_session());

    peer().login_user();
    boxes.expect(DialogCall::YesNo, "Login").answer_with(true);
    sign_in = false;
    peer().login_user();
    EXPECT_EQ(boxes.calls().back().title, "Login Cancelled");
    EXPECT_TRUE(app->auth->is_guest_mode());
    EXPECT_FALSE(app->auth->current_user() && !app->auth->is_guest_mode());
    EXPECT_EQ(reader->account_var.get(), "Guest");
}

// A change to a bookshelf file shows the book choice once; a cancelled file choice sets the source
// back; a guest choosing the server is asked to sign in first.
TEST_F(ReaderOptionsTest, DataSourceChange) {
    app->config->set("data_source", "sqlite");
    QString offered;
    peer().choose_source_hook() = [&offered](QDialog &) { return std::optional<QString>(offered); };

    offered = "sqlite";
    boxes.expect(DialogCall::YesNo, "Change Data Source").answer_with(true);
    boxes.expect(DialogCall::OpenFile, "Open Eklo Book Database").answer_with(shelf);
    peer().change_data_source();
    EXPECT_TRUE(boxes.calls().front().message.startsWith("Current source: Local SQLite\n\n"));
    EXPECT_EQ(book_choices, 1);
    EXPECT_TRUE(reader->book_id.has_value());

    boxes.expect(DialogCall::YesNo, "Change Data Source").answer_with(true);
    boxes.expect(DialogCall::OpenFile);
    boxes.expect(DialogCall::Info, "Cancelled");
    app->config->set("data_source", "elsewhere");
    peer().change_data_source();
    EXPECT_EQ(app->config->get("data_source").toString(), "elsewhere");
    EXPECT_FALSE(reader->book_id.has_value()); // the book closed before the choice stays closed

    int prompts = 0;
    app->sign_in = [&prompts](QWidget *, ReaderApp &) { return ++prompts, false; };
    offered = "postgresql";
    boxes.expect(DialogCall::YesNo, "Change Data Source").answer_with(true);
    boxes.expect(DialogCall::Info, "Login Cancelled");
    peer().change_data_source();
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(last_message(), "Authentication was cancelled.\n\nThe data source was not changed.");
    EXPECT_EQ(app->config->get("data_source").toString(), "elsewhere");
    EXPECT_EQ(boxes.remaining(), 0);
}

TEST_F(ReaderOptionsTest, ShownLanguageOfABook) {
    const struct {
        QString preference;
        QStringList languages;
        QString shown;
    } cases[] = {
        {"en", {"uk"}, "uk"},       // only Ukrainian text
        {"ru", {"uk", "en"}, "en"}, // English wins over the language with most pages
        {"uk", {"uk", "en"}, "uk"}, // the preference when the book has it
        {"ko", {}, "ko"},           // a book without text keeps the preference
        {"", {"ru", "uk"}, "ru"},   // no preference: English, else the main language
    };
    for (const auto &c : cases)
        EXPECT_EQ(shown_language(c.preference, c.languages), c.shown) << c.preference.toStdString();
    EXPECT_EQ(language_display_name("ko"), "한국어");
    EXPECT_EQ(language_display_name("de"), "de");
}

// Next Diagram in the diagram window on the page's last diagram goes on to the next page's first
// one; when that one opens elsewhere (a problem position opens the solver), the diagram window does
// not stay behind showing the diagram that was left.
TEST_F(ReaderOptionsTest, NextDiagramLeavesNoWindowOnTheDiagramLeft) {
    const QPointer<LightweightDiagramViewerWindow> viewer = open_last_diagram_of(3);
    ASSERT_TRUE(viewer);
    QPushButton *next = nullptr;
    for (QPushButton *b : viewer->findChildren<QPushButton *>())
        if (b->text() == "Next Diagram") next = b;
    ASSERT_TRUE(next);
    next->click();
    clock.advance(300);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(reader->current_page, 4);
    ASSERT_FALSE(peer().diagram_items().isEmpty());
    const PageDiagram first = peer().diagram_items().first();
    ASSERT_TRUE(peer().controller().solver) << "page 4's diagram is a problem position";
    EXPECT_EQ(peer().controller().solver->problem.diagram_id, first.dia_id);
    EXPECT_TRUE(!viewer || viewer->is_destroyed() || !viewer->isVisible() || viewer->dia_id == first.dia_id)
        << "the diagram window still shows diagram " << viewer->dia_id;
}

// A change of language reloads the page where it was read: the text is scrolled back and the
// open diagram is open again; a language the page has no text in says so.
TEST_F(ReaderOptionsTest, LanguageReloadKeepsScrollAndDiagram) {
    // Only the reload reopens the diagram here.
    auto *viewer = open_last_diagram_of(4);
    ASSERT_TRUE(viewer);
    const PageDiagram first = peer().diagram_items().last();
    // Large type in a small window: the page scrolls.
    reader->text_reader->apply_font("DejaVu Sans", 24);
    reader->resize(420, 520);
    peer().goto_page(4);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    reader->text_widget->yview_moveto(0.3);
    const double top = reader->text_widget->yview_top();
    ASSERT_GT(top, 0.02);

    boxes.expect(DialogCall::YesNo, "Change Content Language").answer_with(false);
    reader->content_lang_var.set("uk");
    peer().on_content_language_changed("uk");
    EXPECT_EQ(reader->content_lang_var.get(), "en");
    EXPECT_EQ(reader->content_language, "en");

    boxes.expect(DialogCall::YesNo, "Change Content Language").answer_with(true);
    boxes.expect(DialogCall::Info, "Language Changed");
    peer().on_content_language_changed("uk");
    EXPECT_EQ(last_message(), "Content language changed to Українська");
    EXPECT_EQ(app->config->get("content_language").toString(), "uk");
    EXPECT_EQ(reader->current_page, 4);
    EXPECT_FALSE(reader->diagram_viewer);
    clock.advance(300);
    // The page's first link of that diagram opens as by the user: here the position of a problem,
    // so the solver shows it.
    ASSERT_EQ(peer().diagram_items().first().dia_id, first.dia_id);
    ASSERT_TRUE(peer().controller().solver);
    EXPECT_EQ(peer().controller().solver->problem.diagram_id, first.dia_id);
    EXPECT_NEAR(reader->text_widget->yview_top(), top, 0.015);

    // Korean: the book has none, so the page shows its original text.
    boxes.expect(DialogCall::YesNo, "Change Content Language").answer_with(true);
    boxes.expect(DialogCall::Info, "Language Changed");
    peer().on_content_language_changed("ko");
    EXPECT_EQ(last_message(), "Content language set to 한국어*\n\n*Translation not available. Showing original text.");
    EXPECT_EQ(app->config->get("content_language").toString(), "ko");
    EXPECT_NE(reader->content_language, "ko");
    EXPECT_FALSE(reader->text_widget->get("1.0", "end-1c").trimmed().isEmpty());
}

// Page 4 with no problem on it: the reload reopens the diagram in the diagram window.
class ReaderOptionsWithoutProblemTest : public ReaderOptionsTest {
protected:
    QString shelf_change() const override { return test_support::page_four_links_one_view(); }
};

TEST_F(ReaderOptionsWithoutProblemTest, LanguageReloadReopensTheDiagramWindowAndKeepsTheScroll) {
    ASSERT_TRUE(open_last_diagram_of(4));
    const PageDiagram first = peer().diagram_items().last();
    reader->text_reader->apply_font("DejaVu Sans", 24);
    reader->resize(420, 520);
    peer().goto_page(4);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    reader->text_widget->yview_moveto(0.3);
    const double top = reader->text_widget->yview_top();
    ASSERT_GT(top, 0.02);

    boxes.expect(DialogCall::YesNo, "Change Content Language").answer_with(true);
    boxes.expect(DialogCall::Info, "Language Changed");
    peer().on_content_language_changed("uk");
    EXPECT_FALSE(reader->diagram_viewer);
    clock.advance(300);
    EXPECT_FALSE(peer().controller().solver);
    auto *again = qobject_cast<LightweightDiagramViewerWindow *>(reader->diagram_viewer.data());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->dia_id, first.dia_id);
    EXPECT_NEAR(reader->text_widget->yview_top(), top, 0.015);
}
TEST_F(ReaderOptionsTest, AutoPlayFieldReadsTheTypedText) {
    const struct {
        QString text;
        std::optional<int> ms;
    } cases[] = {{"0,5", 500}, {"0.2", 200}, {"10", 10000}, {"1.25", 1250},
                 {"12", {}},   {"0.1", {}},  {"abc", {}},   {"", {}}};
    for (const auto &c : cases) EXPECT_EQ(auto_play_ms_from_text(c.text), c.ms) << c.text.toStdString();

    app->config->set("diagram_viewer.auto_play_ms", 2000);
    peer().window_settings();
    auto *window = reader->findChild<QWidget *>("board_views");
    ASSERT_TRUE(window);
    auto *field = window->findChild<QDoubleSpinBox *>("auto_play_seconds");
    ASSERT_TRUE(field);
    EXPECT_DOUBLE_EQ(field->value(), 2.0);
    QLineEdit *edit = field->findChild<QLineEdit *>();
    edit->setText("0,5");
    EXPECT_EQ(app->config->get("diagram_viewer.auto_play_ms").toInt(), 500);
    edit->setText("12");
    EXPECT_EQ(app->config->get("diagram_viewer.auto_play_ms").toInt(), 500);
    // One check per reading window, and the default for new windows.
    QStringList checks;
    for (auto *check : window->findChildren<QCheckBox *>()) checks << check->text();
    EXPECT_EQ(checks, (QStringList{"Default for new windows", reader->windowTitle()}));
    window->close();
}

TEST_F(ReaderOptionsTest, FontSizeStaysWithinItsBounds) {
    const struct { int start, delta, size; } cases[] = {{24, 1, 24}, {8, -1, 8}, {11, 1, 12}, {12, -1, 11}};
    for (const auto &c : cases) {
        reader->text_reader->apply_font("Arial", c.start);
        peer().change_font_size(c.delta);
        EXPECT_EQ(reader->text_widget->font().pointSize(), c.size);
        EXPECT_EQ(app->config->get("reader.font_size").toInt(), c.size);
    }
    reader->text_reader->apply_font("Georgia", 40);
    EXPECT_EQ(reader->text_widget->font().pointSize(), 24);
    peer().set_font_family("Consolas");
    EXPECT_EQ(app->config->get("reader.font_family").toString(), "Consolas");
    EXPECT_EQ(reader->text_widget->font().pointSize(), 24);
}

// A second bookmark of the same page replaces the first; the boxes of what is still to come.
TEST_F(ReaderOptionsTest, BookmarksAndTheBoxesStillToCome) {
    peer().goto_page(3);
    boxes.expect(DialogCall::String, "Add Bookmark").answer_with(QString("First"));
    boxes.expect(DialogCall::String, "Add Bookmark").answer_with(QString("Second"));
    boxes.expect(DialogCall::String, "Add Bookmark");
    for (int i = 0; i < 3; ++i) peer().add_bookmark_dialog();
    EXPECT_EQ(boxes.calls().front().message, "Enter bookmark title for page 3:");
    const auto marks = app->session->get_bookmarks(reader->book_id);
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks.front().value("title").toString(), "Second");
    EXPECT_EQ(reader->status_var.get(), "Bookmark added: Second");

    boxes.allow_messages();
    peer().manage_bookmarks();
    EXPECT_EQ(last_message(), "Bookmarks manager - to be implemented");
    peer().find_in_page();
    EXPECT_EQ(last_message(), "Find in page - to be implemented");
    peer().find_in_book();
    EXPECT_EQ(last_message(), "Find in book - to be implemented");
}

TEST_F(ReaderOptionsTest, ReportTextLinesAndMailLink) {
    const ReportContext context{{"Book ID", "1"},
                                {"Book", "Go"},
                                {"Page", "1"},
                                {"Language", "uk"},
                                {"Diagram ID", std::nullopt},
                                {"Variation", std::nullopt},
                                {"Move", std::nullopt},
                                {"Selected text", std::nullopt}};
    EXPECT_EQ(report_text(context), "Eklo Vuvaro — book error report\nVuvaro version: 1.4.0\nBook ID: 1\nBook: Go\n"
                                    "Page: 1\nLanguage: uk\n\nComment / Коментар:\n\n");
    EXPECT_TRUE(report_text(context, "  wrong stone \n").endsWith("Коментар:\nwrong stone\n"));

    const struct {
        QString text, encoded;
    } cases[] = {{"a b", "a%20b"}, {"1+1=2&x", "1%2B1%3D2%26x"},  {"-._~", "-._~"},
                 {"к", "%D0%BA"},  {"line\nnext", "line%0Anext"}, {"?#/", "%3F%23%2F"}};
    for (const auto &c : cases) EXPECT_EQ(percent_encode(c.text), c.encoded) << c.text.toStdString();
}

// "Email draft" hands the mail link to xdg-open as one argument; the report of a PDF viewer on its
// first page says page 1; a report without a diagram has no diagram lines.
TEST_F(ReaderOptionsTest, EmailDraftRunsTheMailHandler) {
    const QString bin = state_path("bin");
    QDir().mkpath(bin);
    const QString recorded = state_path("mailto.txt");
    QFile script(bin + "/xdg-open");
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Written beside and renamed into place: the file is whole from the moment it exists.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '%1.part' && mv '%1.part' '%1'\n")
                     .arg(recorded)
                     .toUtf8());
    script.close();
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ":" + path);
    app->config->set("reader.report_email", "books@example.org");

    ReportOrigin origin;
    origin.book_id = 1;
    origin.db_manager = reader->db_manager.get();
    origin.current_page = 0;
    origin.is_pdf_source = true;
    origin.config = app->config.get();
    ErrorReportWindow *window = open_report(reader, origin, std::nullopt, std::nullopt, std::nullopt, "a stone");
    EXPECT_TRUE(window->preview->toPlainText().contains("\nPage: 1\nLanguage: en\nSelected text: a stone\n"));
    EXPECT_FALSE(window->preview->toPlainText().contains("Diagram ID"));
    window->comment->setPlainText("Black 3 is at C4 & not D4");
    window->email_draft();
    ASSERT_TRUE(wait_until([&] { return QFile::exists(recorded); }));
    qputenv("PATH", path);
    QFile out(recorded);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QString line = QString::fromUtf8(out.readAll());
    EXPECT_TRUE(line.startsWith("1|mailto:books@example.org?subject=Eklo%20Vuvaro%3A%20book%201%2C%20page%201&body="))
        << line.toStdString();
    EXPECT_TRUE(line.contains("Black%203%20is%20at%20C4%20%26%20not%20D4")) << line.toStdString();
    EXPECT_FALSE(line.contains(' '));
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The window's own report: the reading window is the source, with no selection.
    peer().report_text_error();
    auto *own = reader->findChild<ErrorReportWindow *>();
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->preview->toPlainText().contains("\nBook ID: 1\n"));
    EXPECT_FALSE(own->preview->toPlainText().contains("Selected text"));
}

// A state reported from a worker thread reaches the light on the toolkit thread; the reconnect
// button shows in the error state only.
TEST_F(ReaderOptionsTest, ConnectionLightFollowsStatesFromAnyThread) {
    auto *light = reader->statusBar()->findChild<ConnectionStatusWidget *>();
    ASSERT_TRUE(light);
    EXPECT_EQ(light->status_text(), "Disconnected");
    EXPECT_EQ(light->tooltip_text(), "Connection manager is not set");

    auto manager = std::make_shared<ConnectionManager>("https://127.0.0.1:9", true, false);
    ConnectionStatusWidget widget(nullptr, manager);
    widget.show();
    // A sign-in to a closed port: CONNECTING then ERROR, both set on the worker thread.
    std::thread worker([&] { manager->connect("anna", "secret"); });
    worker.join();
    EXPECT_EQ(widget.status_text(), "Disconnected"); // nothing touched the widget from the worker
    ASSERT_TRUE(wait_until([&] { return widget.status_text() == "Error"; }));
    EXPECT_EQ(widget.circle_color(), QColor("#FF0000"));
    EXPECT_FALSE(widget.reconnect_button()->isHidden());
    std::thread([&] { manager->disconnect(); }).join();
    ASSERT_TRUE(wait_until([&] { return widget.status_text() == "Disconnected"; }));
    EXPECT_TRUE(widget.reconnect_button()->isHidden());
    EXPECT_EQ(widget.tooltip_text(), "Status: Disconnected\nServer: https://127.0.0.1:9");
    EXPECT_EQ(connection_status_look(static_cast<ConnectionStatus>(42)),
              (std::pair<QString, QString>{"#808080", "Unknown"}));
}

// The light holds its manager weakly: it keeps no manager alive, and one that went leaves the
// light without a manager, its reconnect button harmless.
TEST_F(ReaderOptionsTest, TheConnectionLightKeepsNoManagerAlive) {
    auto manager = std::make_shared<ConnectionManager>("https://127.0.0.1:9", true, false);
    std::weak_ptr<ConnectionManager> watch = manager;
    ConnectionStatusWidget widget(nullptr);
    widget.set_connection_manager(manager);
    EXPECT_EQ(manager.use_count(), 1) << "the widget holds no share of the manager";
    EXPECT_EQ(widget.tooltip_text(), "Status: Disconnected\nServer: https://127.0.0.1:9");
    widget.show_status(ConnectionStatus::ERROR);
    manager.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(widget.tooltip_text(), "Connection manager is not set");
    widget.reconnect_button()->click(); // no manager to reconnect, and nothing touches a freed one
    EXPECT_EQ(widget.status_text(), "Error");
}

TEST_F(ReaderOptionsTest, BookInfoAndHelpBoxes) {
    boxes.allow_messages();
    peer().show_about();
    EXPECT_EQ(last_message(), "Eklo Vuvaro v1.4.0\nBuild #2026.10.20.1\n\nStandalone Go book reading application");
    peer().show_how_to_use();
    EXPECT_TRUE(last_message().startsWith("English\n1. Choose a data source and open a book.\n"));
    peer().show_book_info();
    auto *info = reader->findChild<QDialog *>("book_info");
    ASSERT_TRUE(info);
    const QString text = info->findChild<QTextEdit *>()->toPlainText();
    EXPECT_TRUE(text.startsWith("Book ID: 1\nTitle: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("\nISBN: N/A\n")) << text.toStdString();
    info->close();
}

namespace {

// Answers every box as a user who says no and cancels, and keeps the titles.
class DecliningDialogs : public eklo::toolkit::Dialogs {
public:
    DecliningDialogs() : previous_(eklo::toolkit::install_dialogs(this)) {}
    ~DecliningDialogs() override { eklo::toolkit::install_dialogs(previous_); }
    void show_message(QWidget *, eklo::toolkit::MessageKind, const QString &title, const QString &) override {
        titles << title;
    }
    bool ask_yes_no(QWidget *, const QString &title, const QString &, eklo::toolkit::DefaultAnswer) override {
        titles << title;
        return false;
    }
    std::optional<bool> ask_yes_no_cancel(QWidget *, const QString &title, const QString &) override {
        titles << title;
        return std::nullopt;
    }
    bool ask_ok_cancel(QWidget *, const QString &title, const QString &) override {
        titles << title;
        return false;
    }
    void show_auto_close(QWidget *, eklo::toolkit::MessageKind, const QString &title, const QString &, int) override {
        titles << title;
    }
    QString ask_open_file(QWidget *, const eklo::toolkit::FileRequest &r) override {
        return titles << r.title, QString();
    }
    QStringList ask_open_files(QWidget *, const eklo::toolkit::FileRequest &r) override {
        return titles << r.title, QStringList();
    }
    QString ask_save_file(QWidget *, const eklo::toolkit::FileRequest &r) override {
        return titles << r.title, QString();
    }
    QString ask_directory(QWidget *, const QString &title, const QString &) override {
        return titles << title, QString();
    }
    std::optional<QColor> ask_color(QWidget *, const QString &title, const QColor &) override {
        return titles << title, std::nullopt;
    }
    std::optional<int> ask_integer(QWidget *, const QString &title, const QString &, int, int, int) override {
        return titles << title, std::nullopt;
    }
    std::optional<QString> ask_string(QWidget *, const QString &title, const QString &, const QString &,
                                      bool) override {
        return titles << title, std::nullopt;
    }
    QStringList titles;

private:
    eklo::toolkit::Dialogs *previous_;
};

// The enabled entries of the menu bar by their path ("View/Font Family/Arial").
QMap<QString, QAction *> menu_entries(QMenuBar *bar) {
    QMap<QString, QAction *> out;
    std::function<void(QMenu *, const QString &)> walk = [&](QMenu *menu, const QString &path) {
        for (QAction *a : menu->actions()) {
            const QString label = a->text().section(QLatin1Char('\t'), 0, 0); // without the shortcut
            if (a->menu()) walk(a->menu(), path + label + "/");
            else if (!a->isSeparator() && a->isEnabled()) out.insert(path + label, a);
        }
    };
    for (QAction *top : bar->actions())
        if (top->menu()) walk(top->menu(), top->text() + "/");
    return out;
}

} // namespace

// Every enabled menu entry of a window with an open book runs to its end (a declining user, no
// server): none crashes, hangs or leaves the window without its book, except the entries that close it.
TEST_F(ReaderOptionsTest, EveryMenuEntryRuns) {
    DecliningDialogs declining;
    app->sign_in = [](QWidget *, ReaderApp &) { return false; };
    peer().choose_source_hook() = [](QDialog &) { return std::optional<QString>(); };
    QStringList ran;
    // Some entries build the menus again: each entry is looked up afresh by its path.
    for (const QString &path : menu_entries(reader->menuBar()).keys()) {
        if (path.endsWith("/Exit") || path.endsWith("/Close Database") || path.contains("New Text Window")) continue;
        QAction *a = menu_entries(reader->menuBar()).value(path);
        if (!a) continue;
        ran << path;
        a->trigger();
        clock.advance(3500);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != reader && w->isVisible() && !qobject_cast<QMenu *>(w)) w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(reader->isVisible()) << path.toStdString();
    }
    EXPECT_GT(ran.size(), 30) << ran.join(", ").toStdString();
    EXPECT_TRUE(declining.titles.contains("About Eklo Vuvaro"));
    EXPECT_TRUE(declining.titles.contains("Change Data Source"));
}
