#include "eklo_shared/sgf/sgf_properties.h"

namespace eklo::shared {

namespace {
const std::vector<SgfProperty> NO_ENTRIES;
} // namespace

const std::vector<SgfProperty> &SgfProperties::entries() const {
    const Data *data = d_.constData();
    return data ? data->entries : NO_ENTRIES;
}

std::vector<SgfProperty> &SgfProperties::mutable_entries() {
    if (!d_.constData()) d_ = new Data;
    return d_->entries; // detaches a shared list
}

SgfProperties::iterator SgfProperties::begin() {
    if (!d_.constData()) return iterator();
    return d_->entries.begin();
}

SgfProperties::iterator SgfProperties::end() {
    if (!d_.constData()) return iterator();
    return d_->entries.end();
}

SgfProperties::SgfProperties(std::initializer_list<SgfProperty> properties) {
    for (const SgfProperty &p : properties) append(p.name, p.values);
}

const QStringList *SgfProperties::find(QStringView name) const {
    for (const SgfProperty &p : entries()) {
        if (p.name == name) return &p.values;
    }
    return nullptr;
}

QStringList *SgfProperties::find(QStringView name) {
    if (!contains(name)) return nullptr; // looking does not copy a shared list
    for (SgfProperty &p : mutable_entries()) {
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
    mutable_entries().push_back({name, values});
}

void SgfProperties::append(const QString &name, QStringList &&values) {
    if (QStringList *existing = find(name)) {
        existing->append(values);
        return;
    }
    mutable_entries().push_back({name, std::move(values)});
}

void SgfProperties::append(const QString &name, const QString &value) {
    if (QStringList *existing = find(name)) {
        existing->append(value);
        return;
    }
    mutable_entries().push_back({name, QStringList{value}});
}

void SgfProperties::set(const QString &name, const QStringList &values) {
    if (QStringList *existing = find(name)) {
        *existing = values;
        return;
    }
    mutable_entries().push_back({name, values});
}

bool SgfProperties::remove(QStringView name) {
    if (!contains(name)) return false;
    std::vector<SgfProperty> &list = mutable_entries();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->name == name) {
            list.erase(it);
            return true;
        }
    }
    return false;
}

QStringList SgfProperties::names() const {
    QStringList out;
    out.reserve(size());
    for (const SgfProperty &p : entries()) out.append(p.name);
    return out;
}

} // namespace eklo::shared
