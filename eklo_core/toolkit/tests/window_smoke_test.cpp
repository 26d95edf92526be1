// The window smoke test finds the faults it is for: a window pinned below its content, a blank
// window, an opener that opens nothing; it copes with dialogs that run modally in their opener, and
// lists the window classes a library declares but nobody opens.
#include "eklo_core/toolkit/flow_row.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/window_openers.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace eklo::toolkit;
using namespace eklo::toolkit::testing;
using ::testing::Not;

namespace {

class SettingsPanel : public TopWindow {
public:
    // With an owner, a window starts at 100 x 30 before layout.
    SettingsPanel(QWidget *owner, bool pinned_before_layout) : TopWindow(owner) {
        setWindowTitle("Settings");
        // Pinned the way a fixed-size dialog used to be: at the size before layout.
        if (pinned_before_layout) setFixedSize(size());
        auto *body = new QWidget(this);
        auto *column = new QVBoxLayout(body);
        column->addWidget(new QLabel("Wrong moves before the answer is shown:", body));
        column->addWidget(new QPushButton("Save", body));
        setCentralWidget(body);
        if (!pinned_before_layout) set_resizable(false, false);
    }
};

class BlankWindow : public TopWindow {};

class AskingDialog : public QDialog {
public:
    AskingDialog() {
        auto *column = new QVBoxLayout(this);
        column->addWidget(new QLabel("Start another training?", this));
    }
};

QPointer<QWidget> opened;

// Every failure the check reports, one per line.
std::string failures_of(const WindowOpener &opener) {
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        smoke_test_window(opener);
    }
    std::string text;
    for (int i = 0; i < results.size(); ++i) text += std::string(results.GetTestPartResult(i).message()) + "\n";
    return text;
}
QWidget *owner() {
    static QWidget *main_window = new QWidget; // left to the end of the program, after the application
    return main_window;
}

} // namespace

TEST(WindowSmoke, AWindowLaidOutAndFixedAtItsSizePasses) {
    WindowOpeners openers;
    openers.add("SettingsPanel", [] { (opened = new SettingsPanel(owner(), false))->show(); });
    openers.add("AskingDialog", [] {
        AskingDialog dialog;
        dialog.exec(); // returns once the smoke test has closed it
    });
    openers.exempt("CameraWindow", "needs a camera");
    smoke_test_windows(openers);
    EXPECT_TRUE(!opened || !opened->isVisible());
}

TEST(WindowSmoke, FindsAPinnedABlankAndAMissingWindow) {
    using ::testing::HasSubstr;
    const std::string pinned = failures_of({"SettingsPanel", [] { new SettingsPanel(owner(), true); }, {}, {}});
    EXPECT_THAT(pinned, HasSubstr("SettingsPanel is pinned below the width it needs"));
    EXPECT_THAT(pinned, HasSubstr("SettingsPanel is narrower than its content allows"));
    // A size its description gives is taken, and still not pinned below its content.
    const std::string given = failures_of({"SettingsPanel", [] { new SettingsPanel(owner(), true); }, {}, "700 x 900"});
    EXPECT_THAT(given, Not(HasSubstr("narrower than its content")));
    EXPECT_THAT(given, HasSubstr("pinned below the width it needs"));
    EXPECT_THAT(failures_of({"BlankWindow", [] { new BlankWindow(); }, {}, {}}),
                HasSubstr("BlankWindow shows nothing but one colour"));
    EXPECT_THAT(failures_of({"SettingsPanel", [] {}, {}, {}}),
                HasSubstr("the opener made no new window SettingsPanel"));
}

// The fitting keeps windows on the screen: a main window whose content needs more than the screen
// scrolls and passes, a dialog whose content needs more is found by the content check, and a window
// the fitting leaves alone (a popup) is checked for the screen.
TEST(WindowSmoke, FindsWindowsTooLargeForOrOutsideTheScreen) {
    using ::testing::HasSubstr;
    EXPECT_EQ(failures_of({"TallSettings",
                           [] {
                               auto *w = new SettingsPanel(owner(), false);
                               w->setWindowTitle("TallSettings");
                               w->centralWidget()->setMinimumHeight(1180);
                               w->show();
                           },
                           {},
                           {}}),
              "");
    EXPECT_THAT(failures_of({"Tall dialog",
                             [] {
                                 auto *d = new AskingDialog;
                                 d->setWindowTitle("Tall dialog");
                                 d->setAttribute(Qt::WA_DeleteOnClose);
                                 auto *fields = new QLabel("fields", d);
                                 fields->setMinimumHeight(1180);
                                 d->layout()->addWidget(fields);
                                 d->show();
                             },
                             {},
                             {}}),
                HasSubstr("Tall dialog is lower than its content allows"));
    EXPECT_THAT(failures_of({"Offscreen popup",
                             [] {
                                 auto *w = new QLabel("Offscreen popup", nullptr, Qt::Popup);
                                 w->setWindowTitle("Offscreen popup");
                                 w->setAttribute(Qt::WA_DeleteOnClose);
                                 w->move(-500, -400);
                                 w->show();
                             },
                             {},
                             {}}),
                HasSubstr("Offscreen popup lies outside the screen"));
}

// A row of tools wider than its window is found, naming the tools it cuts; the same tools in a
// wrapping row, or in a scrolled area, pass.
TEST(WindowSmoke, FindsToolRowsWiderThanTheirWindow) {
    using ::testing::HasSubstr;
    enum class Row { Straight, Wrapping, Scrolled };
    const auto open_tools = [](Row kind) {
        return [kind] {
            auto *w = new TopWindow(owner());
            w->setWindowTitle("Tools");
            auto *row = new QWidget(w);
            QLayout *layout = kind == Row::Wrapping ? static_cast<QLayout *>(new FlowRow(row, 2))
                                                    : static_cast<QLayout *>(new QHBoxLayout(row));
            for (int i = 1; i <= 18; ++i) {
                auto *b = new QPushButton(QStringLiteral("T%1").arg(i), row);
                b->setFixedWidth(40);
                layout->addWidget(b);
            }
            if (kind == Row::Scrolled) {
                auto *area = new QScrollArea(w);
                area->setWidget(row);
                w->setCentralWidget(area);
            } else {
                w->setCentralWidget(row);
            }
            // A minimum of its own takes the place of its content's, as a window fitted around its board.
            w->setMinimumSize(300, 200);
            w->resize(600, 300);
            w->show();
        };
    };
    const std::string straight = failures_of({"Tools", open_tools(Row::Straight), {}, "600 x 300 of its owner"});
    EXPECT_THAT(straight, HasSubstr("Tools is 600 wide, and cuts QPushButton \"T18\""));
    EXPECT_THAT(failures_of({"Tools", open_tools(Row::Wrapping), {}, "600 x 300 of its owner"}), "");
    EXPECT_THAT(failures_of({"Tools", open_tools(Row::Scrolled), {}, "600 x 300 of its owner"}), "");
}

TEST(WindowSmoke, ListsDeclaredWindowsNobodyOpens) {
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath("ui/tests"));
    const auto write = [&](const QString &name, const QByteArray &text) {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write("ui/windows.h", "class SolverWindow : public toolkit::TopWindow {\n};\n"
                          "class PhotoWindow final\n    : public eklo::toolkit::TopWindow {};\n"
                          "class LoginDialog : public QDialog {};\n"
                          "class Helper : public QWidget {};\n");
    write("ui/tests/peer.h", "class TestOnlyWindow : public TopWindow {};\n");
    WindowOpeners openers;
    openers.add("SolverWindow", [] {}).exempt("PhotoWindow", "needs a photo");
    EXPECT_EQ(unlisted_window_classes(openers, {folder.path()}), QStringList{"LoginDialog"});
}

// A window class may derive from another window class: of the same folder, or of a header that a
// header of the folder includes from elsewhere in the tree.
TEST(WindowSmoke, ListsWindowsDerivedFromOtherWindowClasses) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("lib/shell"));
    ASSERT_TRUE(QDir(root.path()).mkpath("lib/tools"));
    const auto write = [&](const QString &name, const QByteArray &text) {
        QFile f(root.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write("lib/shell/stand_in.h", "class StandIn : public toolkit::TopWindow {};\n");
    write("lib/tools/tools.h", "#include \"lib/shell/stand_in.h\"\n"
                               "class MergeTool : public StandIn {};\n"
                               "class BaseWindow : public QMainWindow {};\n"
                               "class ReaderWindow final : public ns::BaseWindow {};\n"
                               "class Model : public QObject {};\n"
                               "class FancyModel : public Model {};\n");
    WindowOpeners openers;
    openers.exempt("BaseWindow", "base class");
    EXPECT_EQ(unlisted_window_classes(openers, {root.filePath("lib/tools")}),
              (QStringList{"MergeTool", "ReaderWindow"}));
    // the included header's own window is not the scanned folder's
    openers.add("MergeTool", [] {}).add("ReaderWindow", [] {});
    EXPECT_EQ(unlisted_window_classes(openers, {root.filePath("lib/tools")}), QStringList());
}

// A folder that holds no header (a wrong or unresolved path) must not pass as "nothing unlisted".
TEST(WindowSmoke, AFolderWithoutHeadersIsReported) {
    QTemporaryDir folder;
    const QString missing = folder.filePath("no-such-folder");
    EXPECT_EQ(unlisted_window_classes(WindowOpeners(), {folder.path(), missing}),
              (QStringList{"no headers under " + QDir::cleanPath(folder.path()), "no headers under " + missing}));
}

TEST(WindowSmoke, SourceFolderResolvesRelativeSourcePathsAgainstTheBuildFolder) {
    EXPECT_EQ(source_folder("/src/lib/tests/a_test.cpp", ".."), QStringLiteral("/src/lib"));
    // Compiled with a path relative to the build folder, as ccache's base_dir makes it.
    const QString here = source_folder("../eklo_core/toolkit/tests/window_smoke_test.cpp");
    EXPECT_TRUE(QFileInfo::exists(here + "/window_smoke_test.cpp")) << here.toStdString();
    EXPECT_TRUE(QFileInfo(here).isAbsolute());
}
