// The application guard: an exception that escapes an event handler fails the running test (the
// test main installs that handler) naming receiver and event, and the program goes on; in the
// programs it is logged and shown in an error box.
#include "eklo_core/errors.h"
#include "eklo_core/event_guard.h"
#include "eklo_core/toolkit/application.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/top_window.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdexcept>

using namespace eklo;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// One kind of thrown object: the trace name, the code that throws it and the text that the
// reported failure has to contain.
struct EscapeCase {
    const char *name;
    std::function<void()> fault;
    const char *message;
};

// Runs the fault from a button's click handler, as a slot of a window would.
void click_throwing_button(QPushButton &button, const std::function<void()> &fault) {
    // The connection lasts for one click only. The same button is clicked for case after case, and
    // handlers left connected would throw their old faults again.
    const auto connection = QObject::connect(&button, &QPushButton::clicked, &button, [fault] { fault(); });
    QTest::mouseClick(&button, Qt::LeftButton);
    QObject::disconnect(connection);
}

} // namespace

TEST(EventGuard, AnExceptionFromASlotFailsTheTestNamingReceiverAndEvent) {
    // The three kinds a guard can meet: the suite's own error, a standard exception, and a thrown
    // int, which carries no text and is therefore reported as "Unknown error".
    const std::vector<EscapeCase> cases = {
        {"suite error", [] { throw core::ValueError("Diagram 7 not found"); }, "Diagram 7 not found"},
        {"standard exception", [] { throw std::out_of_range("vector index 9"); }, "vector index 9"},
        {"anything else", [] { throw 42; }, "Unknown error"},
    };
    toolkit::TopWindow window;
    window.setWindowTitle("Solver");
    auto *button = new QPushButton("Go", &window);
    button->setObjectName("go");
    window.setCentralWidget(button);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const EscapeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The macro checks one piece of text per run, so each fault is clicked twice: first for
        // the receiver and event, then for the message. The handler runs on the mouse release,
        // hence the event name.
        EXPECT_NONFATAL_FAILURE(click_throwing_button(*button, c.fault),
                                "receiver QPushButton \"go\" (window \"Solver\"), event MouseButtonRelease");
        EXPECT_NONFATAL_FAILURE(click_throwing_button(*button, c.fault), c.message);
    }
    // The program went on: the next click reaches its handler.
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST(EventGuard, TimersAndQueuedCallsAreGuardedToo) {
    QObject owner;
    owner.setObjectName("training");
    // The timer has no object name, so the report gives its class alone; the queued call below
    // goes to a named object and shows the name too.
    EXPECT_NONFATAL_FAILURE(
        {
            QTimer training_end;
            training_end.setSingleShot(true);
            QObject::connect(&training_end, &QTimer::timeout,
                             [] { throw core::RuntimeError("Training finished twice"); });
            training_end.start(0);
            QApplication::processEvents();
        },
        "receiver QTimer, event Timer: Training finished twice");
    // A queued call only posts an event to its receiver, so the exception appears when
    // processEvents delivers it, as a MetaCall event.
    EXPECT_NONFATAL_FAILURE(
        {
            QMetaObject::invokeMethod(
                &owner, [] { throw std::runtime_error("queued"); }, Qt::QueuedConnection);
            QApplication::processEvents();
        },
        "receiver QObject \"training\", event MetaCall: queued");
}

TEST(EventGuard, ProgramsLogTheErrorAndShowItsBoxOverTheWindowThenGoOn) {
    // Swaps the handler that fails the test for the one the programs use, and keeps the old one to
    // put back.
    const auto previous = core::set_escaped_exception_handler(toolkit::show_escaped_exception);
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Error, "Error");
    toolkit::TopWindow window;
    auto *button = new QPushButton("Go", &window);
    window.setCentralWidget(button);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    click_throwing_button(*button, [] { throw core::KeyError("Diagram 3 not found"); });
    EXPECT_EQ(boxes.remaining(), 1); // the box waits for the event loop, outside the failed handler
    // Lets the waiting box open; until here the script still held its one expectation.
    QApplication::processEvents();
    // Restored before the ASSERT below, which would leave the function on failure with the
    // programs' handler still installed.
    core::set_escaped_exception_handler(previous);
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].message, "Diagram 3 not found");
    // The button received the event, but the box belongs to the window around it.
    EXPECT_EQ(boxes.calls()[0].parent, &window);
    EXPECT_TRUE(window.isVisible());
}

TEST(EventGuard, DescribesReceiversAndEvents) {
    QObject plain;
    EXPECT_EQ(core::describe_receiver(&plain), "QObject");
    EXPECT_EQ(core::describe_receiver(nullptr), "(no receiver)");
    QEvent close(QEvent::Close);
    EXPECT_EQ(core::describe_event(&close), "Close");
    QEvent custom(QEvent::Type(QEvent::User + 17));
    // A type without a name in Qt's enum is given by number: User is 1000, so this reads "event
    // 1017".
    EXPECT_EQ(core::describe_event(&custom), QString("event %1").arg(QEvent::User + 17));
}
