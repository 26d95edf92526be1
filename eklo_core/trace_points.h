#pragma once
// The way an exception took, for failure reports: functions that may fail declare a trace point on
// entry; those a propagating exception leaves are remembered on this thread, and the block that
// catches it reads them, outermost first, down to the innermost one that failed.
//
//     void prepare() { EKLO_TRACE_POINT(); ... }
//     try { prepare(); } catch (const std::exception &) { log(failure_frames()); }
//
// The record is fixed in size (the outermost frames past it are dropped) and starts over at the next
// trace point entered, so a handler reads it before it calls anything else that is traced.
#include <QJsonArray>
#include <QList>
#include <QString>

namespace eklo::core {

struct TraceFrame {
    QString file; // base name of the source file
    QString function;
    int line = 0; // of the trace point
    bool operator==(const TraceFrame &) const = default;
};

class TracePoint {
public:
    explicit TracePoint(const char *file = __builtin_FILE(), const char *function = __builtin_FUNCTION(),
                        int line = __builtin_LINE()) noexcept;
    ~TracePoint();
    TracePoint(const TracePoint &) = delete;
    TracePoint &operator=(const TracePoint &) = delete;

private:
    const char *file_;
    const char *function_;
    int line_;
    int uncaught_;
};

// The traced functions the exception being handled left, outermost first (empty when it left none).
QList<TraceFrame> failure_frames();
// The same as [{"file", "function", "line"}].
QJsonArray failure_frames_json();
// One line per frame: "  at {function} ({file}:{line})".
QString failure_trace_text();

} // namespace eklo::core

#define EKLO_TRACE_POINT_NAME2(line) eklo_trace_point_##line
#define EKLO_TRACE_POINT_NAME(line) EKLO_TRACE_POINT_NAME2(line)
#define EKLO_TRACE_POINT() const ::eklo::core::TracePoint EKLO_TRACE_POINT_NAME(__LINE__)
