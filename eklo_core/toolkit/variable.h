#pragma once
// Observable values shared by several widgets (a text shown by an entry and a label, a flag shown
// by a check box and a check menu entry, a choice shown by radio buttons and radio menu entries).
//
// Every set() notifies every trace, whether the user or the program set it and whether the value
// changed or not. A trace given an owner is dropped when the owner is destroyed, so no trace runs
// for a destroyed window. Copies of a Var share one value.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace eklo::toolkit {

using TraceId = quint64;

template <typename T>
class Var {
public:
    using Trace = std::function<void(const T &)>;

    explicit Var(T initial = T()) : state_(std::make_shared<State>()) { state_->value = std::move(initial); }

    const T &get() const { return state_->value; }
    void set(const T &value) {
        state_->value = value;
        // Traces may add or remove traces (or destroy their owner) while we notify.
        std::vector<TraceId> ids;
        for (const auto &entry : state_->traces) ids.push_back(entry.first);
        auto keep = state_;
        for (TraceId id : ids) {
            auto it = keep->traces.find(id);
            if (it == keep->traces.end()) continue;
            if (it->second.has_owner && it->second.owner.isNull()) {
                keep->traces.erase(it);
                continue;
            }
            Trace fn = it->second.fn;
            fn(keep->value);
        }
    }

    // owner == nullptr: the trace lives until untrace() or the last copy of the Var goes.
    TraceId trace(QObject *owner, Trace fn) {
        const TraceId id = state_->next_id++;
        state_->traces[id] = Entry{QPointer<QObject>(owner), owner != nullptr, std::move(fn)};
        if (owner) {
            std::weak_ptr<State> weak = state_;
            QObject::connect(owner, &QObject::destroyed, [weak, id] {
                if (auto s = weak.lock()) s->traces.erase(id);
            });
        }
        return id;
    }
    void untrace(TraceId id) { state_->traces.erase(id); }
    int trace_count() const { return int(state_->traces.size()); }

private:
    struct Entry {
        QPointer<QObject> owner;
        bool has_owner = false;
        Trace fn;
    };
    struct State {
        T value{};
        std::map<TraceId, Entry> traces;
        TraceId next_id = 1;
    };
    std::shared_ptr<State> state_;
};

using StringVar = Var<QString>;
using BoolVar = Var<bool>;
using IntVar = Var<int>;
using DoubleVar = Var<double>;

// A whole number read from a text the way a user types it: blanks around allowed, a sign allowed,
// nothing else. std::nullopt for anything else ("", "12a", "1.5").
std::optional<qlonglong> try_int(const QString &text);
std::optional<double> try_double(const QString &text);

} // namespace eklo::toolkit
