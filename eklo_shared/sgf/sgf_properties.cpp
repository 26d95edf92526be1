#include "eklo_shared/sgf/sgf_properties.h"

namespace eklo::shared {

SgfProperties::SgfProperties(std::initializer_list<SgfProperty> properties) {
    for (const SgfProperty &p : properties) append(p.name, p.values);
}

const QStringList *SgfProperties::find(QStringView name) const {
    for (const SgfProperty &p : entries_) {
        if (p.name == name) return &p.values;
    }
    return nullptr;
}

QStringList *SgfProperties::find(QStringView name) {
    for (SgfProperty &p : entries_) {
        if (p.name == name) return &p.values;
    }
    return nullptr;
}

QStringList SgfProperties::value(QStringView name) const {
    const QStringList *values = find(name);
    return values ? *values : QStringList();
}

QString SgfProperties::first(QStringView name) const {
    const QStringList *values = find(name);
    return values && !values->isEmpty() ? values->first() : QString();
}

void SgfProperties::append(const QString &name, const QStringList &values) {
    if (QStringList *existing = find(name)) {
        existing->append(values);
        return;
    }
    entries_.push_back({name, values});
}

void SgfProperties::append(const QString &name, QStringList &&values) {
    if (QStringList *existing = find(name)) {
        existing->append(values);
        return;
    }
    entries_.push_back({name, std::move(values)});
}

void SgfProperties::append(const QString &name, const QString &value) {
    if (QStringList *existing = find(name)) {
        existing->append(value);
        return;
    }
    entries_.push_back({name, QStringList{value}});
}

void SgfProperties::set(const QString &name, const QStringList &values) {
    if (QStringList *existing = find(name)) {
        *existing = values;
        return;
    }
    entries_.push_back({name, values});
}

bool SgfProperties::remove(QStringView name) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->name == name) {
            entries_.erase(it);
            return true;
        }
    }
    return false;
}

QStringList SgfProperties::names() const {
    QStringList out;
    out.reserve(size());
    for (const SgfProperty &p : entries_) out.append(p.name);
    return out;
}

} // namespace eklo::shared
