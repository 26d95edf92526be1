// The frames an exception leaves: from the catching block down to the failing function, whatever
// the exception's type, and nothing of an earlier failure once a traced call has run again.
#include "eklo_core/trace_points.h"

#include "eklo_core/errors.h"

#include <QJsonObject>
#include <gtest/gtest.h>

#include <stdexcept>

using eklo::core::failure_frames;
using eklo::core::TraceFrame;

namespace {

// Each traced function stores the line of its own trace point here when it runs, so these hold
// zero until outer, middle and failing have been called.
int fail_line = 0, middle_line = 0, outer_line = 0;

void failing(bool std_error) {
    // The assignment stands directly above the macro so that __LINE__ + 1 is the macro's own line.
    // A line put between the two breaks the expected frames.
    fail_line = __LINE__ + 1;
    EKLO_TRACE_POINT();
    if (std_error) throw std::out_of_range("index");
    throw eklo::core::ValueError("bad value");
}

void middle(bool std_error) {
    middle_line = __LINE__ + 1;
    EKLO_TRACE_POINT();
    failing(std_error);
}

// Has no trace point, so it is absent from the expected frames although the exception passes
// through it.
void untraced(bool std_error) { middle(std_error); }

void outer(bool std_error) {
    outer_line = __LINE__ + 1;
    EKLO_TRACE_POINT();
    untraced(std_error);
}

int succeeding() {
    EKLO_TRACE_POINT();
    return 1;
}

void recursing(int depth) {
    EKLO_TRACE_POINT();
    if (depth == 0) throw std::runtime_error("deep");
    recursing(depth - 1);
}

QList<TraceFrame> frames_of(const std::function<void()> &call) {
    try {
        call();
    } catch (...) {
        return failure_frames();
    }
    ADD_FAILURE() << "nothing was thrown";
    return {};
}

} // namespace

TEST(TracePoints, TheFramesAnExceptionLeftOutermostFirst) {
    for (const bool std_error : {false, true}) {
        SCOPED_TRACE(std_error ? "std::exception" : "core::Error");
        // Must run before the expected list is built, because the call sets the line variables.
        const QList<TraceFrame> frames = frames_of([&] { outer(std_error); });
        EXPECT_EQ(frames, (QList<TraceFrame>{{"trace_points_test.cpp", "outer", outer_line},
                                             {"trace_points_test.cpp", "middle", middle_line},
                                             {"trace_points_test.cpp", "failing", fail_line}}));
    }
    // a block that catches inside a traced function sees only the frames below it
    const auto catching = [] {
        // This function is still running when its catch block reads the frames, so they number
        // two, not three.
        EKLO_TRACE_POINT();
        try {
            middle(false);
        } catch (const eklo::core::ValueError &) {
            return failure_frames();
        }
        return QList<TraceFrame>{};
    };
    const QList<TraceFrame> below = catching();
    ASSERT_EQ(below.size(), 2);
    EXPECT_EQ(below.front().function, "middle");
    EXPECT_EQ(eklo::core::failure_frames_json().first().toObject().value("function").toString(), "middle");
    EXPECT_EQ(eklo::core::failure_trace_text(),
              QString("  at middle (trace_points_test.cpp:%1)\n  at failing (trace_points_test.cpp:%2)")
                  .arg(middle_line)
                  .arg(fail_line));
}

TEST(TracePoints, AnEarlierFailureIsForgottenOnceATracedCallRuns) {
    (void)frames_of([] { outer(false); });
    // The call succeeds, yet its trace point alone drops the frames that outer left behind.
    EXPECT_EQ(succeeding(), 1);
    EXPECT_TRUE(failure_frames().isEmpty());
    // an exception that leaves no traced function has no frames
    EXPECT_TRUE(frames_of([] { throw std::logic_error("untraced"); }).isEmpty());
}

TEST(TracePoints, AVeryDeepFailureKeepsItsInnermostFrames) {
    const QList<TraceFrame> frames = frames_of([] { recursing(100); });
    // Depths 100 down to 0 make 101 traced calls, of which 64 frames are kept.
    EXPECT_EQ(frames.size(), 64);
    EXPECT_EQ(frames.back().function, "recursing");
}
