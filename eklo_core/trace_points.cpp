/*
 * Collects, per thread, the traced functions an exception unwinds through, and hands them out as a
 * list, JSON or text. A trace point notes at entry how many exceptions are in flight, and its
 * destructor adds a frame only if that number has grown.
 */
#include "eklo_core/trace_points.h"

#include <QFileInfo>
#include <QJsonObject>

#include <array>
#include <exception>

namespace eklo::core {

namespace {

// Holds bare pointers, so the strings must outlive the record, as the literals from the default
// arguments do.
struct RawFrame {
    const char *file = nullptr;
    const char *function = nullptr;
    int line = 0;
};

// Kept without allocating: a destructor that runs while an exception propagates must not throw.
constexpr std::size_t MAX_FRAMES = 64;

struct Unwound {
    std::array<RawFrame, MAX_FRAMES> frames; // innermost first
    std::size_t count = 0;
};

thread_local Unwound unwound;

} // namespace

// While an exception is in flight the record is kept, so a traced call made by a destructor during
// unwinding does not wipe the frames gathered so far.
TracePoint::TracePoint(const char *file, const char *function, int line) noexcept
    : file_(file), function_(function), line_(line), uncaught_(std::uncaught_exceptions()) {
    // A traced call after a failure was handled starts a new record.
    if (uncaught_ == 0) unwound.count = 0;
}

TracePoint::~TracePoint() {
    if (std::uncaught_exceptions() > uncaught_ && unwound.count < MAX_FRAMES)
        unwound.frames[unwound.count++] = RawFrame{file_, function_, line_};
}

QList<TraceFrame> failure_frames() {
    QList<TraceFrame> out;
    // The index is tested before it is lowered, so three frames are read as 2, 1, 0 and an empty
    // record gives no pass.
    for (std::size_t i = unwound.count; i-- > 0;) {
        const RawFrame &f = unwound.frames[i];
        out.append({QFileInfo(QString::fromUtf8(f.file)).fileName(), QString::fromUtf8(f.function), f.line});
    }
    return out;
}

QJsonArray failure_frames_json() {
    QJsonArray out;
    for (const TraceFrame &f : failure_frames())
        out.append(QJsonObject{{QStringLiteral("file"), f.file},
                               {QStringLiteral("function"), f.function},
                               {QStringLiteral("line"), f.line}});
    return out;
}

QString failure_trace_text() {
    QString out;
    for (const TraceFrame &f : failure_frames()) {
        if (!out.isEmpty()) out += u'\n';
        out += QStringLiteral("  at %1 (%2:%3)").arg(f.function, f.file).arg(f.line);
    }
    return out;
}

} // namespace eklo::core
